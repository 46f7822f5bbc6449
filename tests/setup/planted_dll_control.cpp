// Imports gdiplus.dll at start, as the setup program did before: shows that the loader
// in use takes a DLL from the program's folder when a program lets it.
extern "C" int __stdcall GdiplusStartup(void*, void*, void*);

int main() { return GdiplusStartup(nullptr, nullptr, nullptr); }
