#include "base/scoped_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> g_closed;

struct FakePolicy {
  static int Invalid() { return -1; }
  static void Close(int v) { g_closed.push_back(v); }
};
using FakeHandle = gc::ScopedHandle<FakePolicy>;

TEST(ScopedHandle, ClosesOnceAcrossMovesResetAndRelease) {
  g_closed.clear();
  {
    FakeHandle a(3);
    FakeHandle b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), 3);
    b.reset(4);  // closes 3
    FakeHandle c(5);
    c = std::move(b);  // closes 5, takes 4
    EXPECT_EQ(c.release(), 4);
    EXPECT_FALSE(c.valid());
  }
  EXPECT_EQ(g_closed, (std::vector<int>{3, 5}));
}

#ifdef _WIN32
TEST(ScopedHandle, ClosingKeepsLastError) {
  gc::ScopedKernelHandle ev(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(ev.valid());
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  ev.reset();
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
#endif

}  // namespace
