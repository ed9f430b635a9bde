// The leak checks are only as good as the counts they compare: one handle and one thread made
// here show in the counts, and are gone from them once closed and ended.
#include <windows.h>

#include <gtest/gtest.h>

#include "process_usage.h"

namespace {

DWORD WINAPI WaitForTheEvent(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

TEST(ProcessUsage, CountsAHandleAndAThreadWhileTheyLive) {
  const ProcessUsage before = MeasureProcessUsage();
  ASSERT_GT(before.handles, 0);
  ASSERT_GT(before.threads, 0);

  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(MeasureProcessUsage().handles, before.handles + 1);

  HANDLE thread = CreateThread(nullptr, 0, WaitForTheEvent, event, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const ProcessUsage during = MeasureProcessUsage();
  EXPECT_EQ(during.handles, before.handles + 2) << DescribeChange(before, during);
  EXPECT_EQ(during.threads, before.threads + 1) << DescribeChange(before, during);

  SetEvent(event);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(event);
  const ProcessUsage after = MeasureProcessUsage();
  EXPECT_EQ(after.handles, before.handles) << DescribeChange(before, after);
  EXPECT_EQ(after.threads, before.threads) << DescribeChange(before, after);
}

}  // namespace
