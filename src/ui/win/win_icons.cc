#include "ui/win/win_icons.h"

#include <functional>

namespace grevik {

namespace {

constexpr COLORREF kBlue = RGB(0x1f, 0x5f, 0xa8);
constexpr COLORREF kPale = RGB(0xe8, 0xf0, 0xfa);
constexpr COLORREF kGreen = RGB(0x4c, 0xd1, 0x37);
constexpr COLORREF kGrey = RGB(0x40, 0x40, 0x40);
constexpr COLORREF kRed = RGB(0xc8, 0x28, 0x28);

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT rect = {left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// An icon of size pixels drawn on a 32-pixel grid; what draw leaves black is transparent.
HICON DrawIcon(int size, const std::function<void(HDC)>& draw) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colour = CreateCompatibleBitmap(screen, size, size);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  Fill(dc, 0, 0, size, size, RGB(0, 0, 0));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 32, 32, nullptr);
  SetViewportExtEx(dc, size, size, nullptr);
  draw(dc);
  SetMapMode(dc, MM_TEXT);
  // The mask: set where the picture is black.
  HDC mask_dc = CreateCompatibleDC(screen);
  HGDIOBJ old_mask = SelectObject(mask_dc, mask);
  SetBkColor(dc, RGB(0, 0, 0));
  BitBlt(mask_dc, 0, 0, size, size, dc, 0, 0, SRCCOPY);
  SelectObject(mask_dc, old_mask);
  DeleteDC(mask_dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info = {TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

void DrawRack(HDC dc) {
  HBRUSH brush = CreateSolidBrush(kBlue);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  RoundRect(dc, 2, 2, 30, 30, 10, 10);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  for (int y : {7, 14, 21}) {
    Fill(dc, 7, y, 25, y + 4, kPale);
    Fill(dc, 21, y + 1, 23, y + 3, kGreen);
  }
}

// A sheet with lines: the list of locks.
void DrawList(HDC dc) {
  Fill(dc, 5, 3, 27, 29, kGrey);
  Fill(dc, 6, 4, 26, 28, RGB(0xff, 0xff, 0xff));
  Fill(dc, 6, 4, 26, 9, kBlue);
  for (int y : {12, 17, 22}) Fill(dc, 9, y, 23, y + 2, kGrey);
}

// A window with its bar pulled down: hide.
void DrawHide(HDC dc) {
  Fill(dc, 3, 5, 29, 25, kGrey);
  Fill(dc, 4, 6, 28, 24, RGB(0xff, 0xff, 0xfe));
  Fill(dc, 4, 6, 28, 10, kBlue);
  Fill(dc, 9, 19, 23, 22, kGrey);
}

// A red cross: close.
void DrawClose(HDC dc) {
  HPEN pen = CreatePen(PS_SOLID, 5, kRed);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 8, 8, nullptr);
  LineTo(dc, 24, 24);
  MoveToEx(dc, 24, 8, nullptr);
  LineTo(dc, 8, 24);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

HICON ProgramIcon(int size) {
  return DrawIcon(size, DrawRack);
}

HIMAGELIST SpeedButtonImages(int size) {
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 3, 0);
  for (void (*draw)(HDC) : {DrawList, DrawHide, DrawClose}) {
    HICON icon = DrawIcon(size, draw);
    ImageList_AddIcon(images, icon);
    DestroyIcon(icon);
  }
  return images;
}

}  // namespace grevik
