#include "launcher/gamecenter/hubview/hub_window.h"

#include <string>

#include "launcher/gamecenter/kvlib/comm_func.h"
#include "launcher/gamecenter/vistrel/x_file_loader.h"

namespace {

constexpr int kWidth = 980;
constexpr int kHeight = 640;
constexpr int kHeaderHeight = 72;
constexpr int kColumns = 4;
constexpr int kMaxTiles = 12;
constexpr COLORREF kHeaderColor = RGB(0x1E, 0x6F, 0xD9);
constexpr COLORREF kPageColor = RGB(0xF4, 0xF6, 0xFA);
constexpr COLORREF kTileColor = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTextColor = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kMutedColor = RGB(0x88, 0x88, 0x88);
constexpr COLORREF kIconColors[] = {RGB(0xF5, 0x8A, 0x1F), RGB(0x3C, 0xB3, 0x71), RGB(0x8E, 0x5C, 0xD9),
                                    RGB(0xE5, 0x4B, 0x4B), RGB(0x2A, 0x9D, 0xD8), RGB(0xD9, 0xB3, 0x1E)};

const wchar_t* TitleForChannel(int channel) {
  switch (channel) {
    case 30002: return L"Quellan手游助手";
    case 30010: return L"Sorvu手游模拟器";
    default: return L"Pintora 手游助手";
  }
}

HFONT MakeFont(int height, int weight) {
  return ::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
}

void FillColor(HDC dc, const RECT& rect, COLORREF color) {
  gc::ScopedGdiObject brush(::CreateSolidBrush(color));
  ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

void DrawTextIn(HDC dc, const std::wstring& text, RECT rect, HGDIOBJ font, COLORREF color, UINT format) {
  HGDIOBJ old = ::SelectObject(dc, font);
  ::SetTextColor(dc, color);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

}  // namespace

CHubWindow::CHubWindow(int client_type, int product_id, const wchar_t* version)
    : client_type_(client_type),
      product_id_(product_id),
      version_(version ? version : L""),
      title_(TitleForChannel(CCommFunc::GetChannelID(-1))) {}

CHubWindow::~CHubWindow() = default;  // CHWindow's destructor destroys the window

void CHubWindow::Destroy(unsigned int flags) {
  if (flags & 1) {
    delete this;
  } else {
    this->~CHubWindow();
  }
}

void CHubWindow::LoadPage() {
  CXFileLoader& loader = CXFileLoader::GetSingleton();
  heading_ = loader.GetText("startpage.heading", L"热门推荐");
  footer_ = loader.GetText("startpage.footer", L"");
  for (int i = 1; i <= kMaxTiles; ++i) {
    std::string name = "startpage.tile" + std::to_string(i);
    std::wstring tile = loader.GetText(name.c_str(), L"");
    if (!tile.empty()) tiles_.push_back(tile);
  }
}

bool CHubWindow::Open() {
  LoadPage();
  title_font_.reset(MakeFont(26, FW_BOLD));
  text_font_.reset(MakeFont(16, FW_NORMAL));
  small_font_.reset(MakeFont(13, FW_NORMAL));
  if (!Create(nullptr, title_.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, CW_USEDEFAULT, CW_USEDEFAULT,
              kWidth, kHeight, nullptr, L"CHWindow"))
    return false;
  CenterWindow();
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd_);
  ::SetForegroundWindow(hwnd_);
  return true;
}

LRESULT CHubWindow::OnEraseBkgnd(WPARAM, LPARAM) { return 1; }  // OnPaint covers every pixel

LRESULT CHubWindow::OnDestroy(WPARAM, LPARAM) {
  ::PostQuitMessage(0);
  return 0;
}

LRESULT CHubWindow::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(hwnd_, &paint);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  int width = client.right - client.left;
  int height = client.bottom - client.top;
  gc::ScopedMemDc memory(::CreateCompatibleDC(dc));
  gc::ScopedGdiObject bitmap(width > 0 && height > 0 ? ::CreateCompatibleBitmap(dc, width, height) : nullptr);
  if (memory && bitmap) {
    HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    DrawPage(memory.get(), client);
    ::BitBlt(dc, 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
    ::SelectObject(memory.get(), old);
  } else {
    DrawPage(dc, client);
  }
  ::EndPaint(hwnd_, &paint);
  return 0;
}

void CHubWindow::DrawPage(HDC dc, const RECT& client) {
  ::SetBkMode(dc, TRANSPARENT);
  FillColor(dc, client, kPageColor);

  RECT header = {client.left, client.top, client.right, client.top + kHeaderHeight};
  FillColor(dc, header, kHeaderColor);
  RECT title = header;
  title.left += 28;
  DrawTextIn(dc, title_, title, title_font_.get(), RGB(0xFF, 0xFF, 0xFF), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (!version_.empty()) {
    RECT version = header;
    version.right -= 24;
    DrawTextIn(dc, L"版本 " + version_, version, small_font_.get(), RGB(0xDD, 0xE8, 0xFF),
               DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }

  RECT heading = {client.left + 28, header.bottom + 20, client.right - 28, header.bottom + 52};
  DrawTextIn(dc, heading_, heading, text_font_.get(), kTextColor, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

  const int gap = 20;
  const int tile_width = (client.right - client.left - 56 - gap * (kColumns - 1)) / kColumns;
  const int tile_height = 150;
  gc::ScopedGdiObject border(::CreatePen(PS_SOLID, 1, RGB(0xDD, 0xE1, 0xE8)));
  gc::ScopedGdiObject fill(::CreateSolidBrush(kTileColor));
  for (size_t i = 0; i < tiles_.size(); ++i) {
    int column = static_cast<int>(i) % kColumns;
    int row = static_cast<int>(i) / kColumns;
    RECT tile = {client.left + 28 + column * (tile_width + gap), heading.bottom + 16 + row * (tile_height + gap), 0,
                 0};
    tile.right = tile.left + tile_width;
    tile.bottom = tile.top + tile_height;
    if (tile.bottom > client.bottom - 40) break;
    HGDIOBJ old_pen = ::SelectObject(dc, border.get());
    HGDIOBJ old_brush = ::SelectObject(dc, fill.get());
    ::RoundRect(dc, tile.left, tile.top, tile.right, tile.bottom, 12, 12);
    ::SelectObject(dc, old_brush);
    ::SelectObject(dc, old_pen);

    const int icon = 64;
    RECT badge = {tile.left + (tile_width - icon) / 2, tile.top + 22, 0, 0};
    badge.right = badge.left + icon;
    badge.bottom = badge.top + icon;
    FillColor(dc, badge, kIconColors[i % (sizeof(kIconColors) / sizeof(kIconColors[0]))]);
    DrawTextIn(dc, tiles_[i].substr(0, 1), badge, title_font_.get(), RGB(0xFF, 0xFF, 0xFF),
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT label = {tile.left + 8, badge.bottom + 12, tile.right - 8, tile.bottom - 8};
    DrawTextIn(dc, tiles_[i], label, text_font_.get(), kTextColor, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  if (tiles_.empty()) {
    RECT empty = {client.left, heading.bottom, client.right, client.bottom - 40};
    DrawTextIn(dc, L"暂无内容", empty, text_font_.get(), kMutedColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

  RECT footer = {client.left + 28, client.bottom - 36, client.right - 28, client.bottom - 8};
  DrawTextIn(dc, footer_, footer, small_font_.get(), kMutedColor, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
