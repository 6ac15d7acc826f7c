#include "ui/win/status_bar.h"

#include <array>

#include "ui/win/win_api.h"
#include "ui/win/win_text.h"
#include "ui/window_design.h"

namespace grevik {

namespace {

using Edges = std::array<int, kStatusPanels.size()>;

// A panel's borders and the room the status bar leaves around its text.
constexpr int kPanelPadding = 12;

Edges RightEdges(HWND bar) {
  Edges edges = {};
  SendMessageW(bar, SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  return edges;
}

void SetRightEdges(HWND bar, const Edges& edges) {
  SendMessageW(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

}  // namespace

HWND MakeStatusBar(HWND parent, int id, HFONT font) {
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0,
                             0, 0, parent, reinterpret_cast<HMENU>(INT_PTR{id}),
                             GetModuleHandleW(nullptr), nullptr);
  SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  Edges edges = {};
  int right = 0;
  for (size_t i = 0; i < kStatusPanels.size(); ++i) edges[i] = right += kStatusPanels[i].width;
  SetRightEdges(bar, edges);
  return bar;
}

int PanelCount(HWND bar) {
  return static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
}

// Wider when a translation or the font needs it, never narrower than designed.
void SetPanelText(HWND bar, int panel, const std::string& cp1251) {
  const std::wstring wide = WideText(cp1251);
  HDC dc = GetDC(bar);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  SIZE extent = {};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(bar, dc);
  if (extent.cx + kPanelPadding > PanelWidth(bar, panel)) {
    SetPanelWidth(bar, panel, extent.cx + kPanelPadding);
  }
  // A leading tab centres a status bar text.
  const std::wstring text = (kStatusPanels[panel].centred ? L"\t" : L"") + wide;
  SendMessageW(bar, SB_SETTEXTW, panel, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string PanelText(HWND bar, int panel) {
  std::wstring text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, panel, 0)) + 1, L'\0');
  text.resize(LOWORD(SendMessageW(bar, SB_GETTEXTW, panel, reinterpret_cast<LPARAM>(text.data()))));
  if (!text.empty() && text.front() == L'\t') text.erase(0, 1);
  return Cp1251Text(text);
}

int PanelWidth(HWND bar, int panel) {
  const Edges edges = RightEdges(bar);
  return edges[panel] - (panel > 0 ? edges[panel - 1] : 0);
}

void SetPanelWidth(HWND bar, int panel, int width) {
  Edges edges = RightEdges(bar);
  const int change = width - PanelWidth(bar, panel);
  for (size_t i = panel; i < edges.size(); ++i) edges[i] += change;
  SetRightEdges(bar, edges);
}

}  // namespace grevik
