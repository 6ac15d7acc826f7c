#include "ui/win/speed_bar.h"

#include <string>
#include <vector>

#include "ui/win/win_text.h"
#include "ui/win/window_class.h"
#include "ui/window_design.h"

namespace grevik {

HWND MakeSpeedBar(HWND parent, int first_command, HIMAGELIST images) {
  const int count = static_cast<int>(kSpeedButtons.size());
  HWND bar = CreateWindowExW(
      0, TOOLBARCLASSNAMEW, L"",
      WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
      kSpeedButtonMargin, kSpeedButtonMargin, count * kSpeedButtonWidth, kSpeedButtonHeight, parent,
      nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
  SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  std::vector<std::wstring> captions;
  for (const Command& button : kSpeedButtons) captions.push_back(WideText(button.caption));
  std::vector<TBBUTTON> buttons(count);
  for (int i = 0; i < count; ++i) {
    buttons[i].iBitmap = i;
    buttons[i].idCommand = first_command + i;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = BTNS_BUTTON;
    buttons[i].iString = reinterpret_cast<INT_PTR>(captions[i].c_str());
  }
  SendMessageW(bar, TB_ADDBUTTONSW, count, reinterpret_cast<LPARAM>(buttons.data()));
  SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(kSpeedButtonWidth, kSpeedButtonHeight));
  SendMessageW(bar, TB_SETBUTTONWIDTH, 0, MAKELPARAM(kSpeedButtonWidth, kSpeedButtonWidth));
  return bar;
}

}  // namespace grevik
