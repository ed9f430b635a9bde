// What a recording writes besides its pictures and how it starts: the CSV of every frame, in
// frame order whatever order its lines come in; the files of an earlier run it must not mix
// with; and the per-second lines of --stats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "recording/earlier_run.h"
#include "recording/record_csv.h"
#include "scratch_folder.h"
#include "stats/second_stats.h"

namespace {

// Runs the CSV writer, the search for an earlier run's files and the per-second figures, and
// compares their results with output written out in full. The tests that touch files each work in
// their own ScratchFolder, so leftovers of one cannot change what another finds. ReadText opens in
// binary mode, so line endings are compared byte for byte.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RecordCsv, WritesEveryFrameOnceInFrameOrder) {
  ScratchFolder folder;
  RecordCsv csv;
  std::string error;
  ASSERT_TRUE(csv.Create(folder / "run.csv", &error)) << error;
  // Writers and the grab loop add lines out of order; 1 is left out while 0 is still written.
  csv.Add(2, {3000, 1.25}, "shots/f-2.png");
  csv.Add(1, {2000, 1.5}, "left out");
  EXPECT_EQ(ReadText(folder / "run.csv"), "frame,host_us,grab_ms,file\n") << "nothing before frame 0";
  csv.Add(0, {1000, 20.125}, "shots/f-0.png");
  // A name holding a comma or quotes must come out as one quoted field with its inner quotes
  // doubled, or it would split into two columns.
  csv.Add(3, {4000, 2}, "a, \"b\".tif");
  ASSERT_TRUE(csv.Close(&error)) << error;
  EXPECT_EQ(ReadText(folder / "run.csv"),
            "frame,host_us,grab_ms,file\n"
            "0,1000,20.125,shots/f-0.png\n"
            "1,2000,1.500,left out\n"
            "2,3000,1.250,shots/f-2.png\n"
            "3,4000,2.000,\"a, \"\"b\"\".tif\"\n");
}

TEST(RecordCsv, LinesFromSeveralThreadsAllArrive) {
  ScratchFolder folder;
  RecordCsv csv;
  std::string error;
  ASSERT_TRUE(csv.Create(folder / "run.csv", &error)) << error;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&csv, t] {
      // Each thread takes every fourth number, so thread 1 adds 1, 5, ... 397. Together the four
      // cover 0 to 399 with no number twice and no gap that would hold later lines back.
      for (int n = t; n < 400; n += 4) csv.Add(n, {n, 0}, "f");
    });
  }
  // Every Add has to return before Close, and destroying a thread that was not joined would end
  // the program.
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(csv.Close(&error)) << error;
  std::string expected = "frame,host_us,grab_ms,file\n";
  for (int n = 0; n < 400; ++n) expected += std::to_string(n) + "," + std::to_string(n) + ",0.000,f\n";
  EXPECT_EQ(ReadText(folder / "run.csv"), expected);
}

TEST(RecordCsv, NameSitsBesideThePicturesOrTheStack) {
  // A trailing "-" or "_" is dropped from the prefix before ".csv" is added. A prefix that ends in
  // a folder, or is empty, gets the name "frames".
  EXPECT_EQ(RecordCsvName("shots/frame-", ""), "shots/frame.csv");
  EXPECT_EQ(RecordCsvName("C:\\runs\\take_", ""), "C:\\runs\\take.csv");
  EXPECT_EQ(RecordCsvName("shots/", ""), "shots/frames.csv");
  EXPECT_EQ(RecordCsvName("", ""), "frames.csv");
  EXPECT_EQ(RecordCsvName("runs/a-", "runs/a.tif"), "runs/a.csv");
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(EarlierRun, FindsThePatternsFilesOfAnyNumberAndItsCsv) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "shots");
  // Only the first two are pictures of the pattern: "f-.png" has no digits, "f-1x.png" has
  // something after them, and the others differ in prefix or type.
  for (const char* name : {"f-000003.png", "f-17.png", "f-000003.bmp", "f-.png", "f-1x.png", "g-000001.png",
                           "f.csv", "other.csv"}) {
    Touch(folder / (std::string("shots/") + name));
  }
  NumberedName name;
  name.prefix = folder / "shots/f-";
  name.suffix = ".png";
  // The width shapes new names but does not limit the search: "f-17.png" is found although it has
  // two digits, not six.
  name.width = 6;
  name.zeroPad = true;
  EXPECT_EQ(FilesOfEarlierRun(name, "", folder / "shots/f.csv"),
            (std::vector<std::string>{folder / "shots/f-000003.png", folder / "shots/f-17.png", folder / "shots/f.csv"}));
  NumberedName none = name;
  none.prefix = folder / "shots/new-";
  EXPECT_TRUE(FilesOfEarlierRun(none, "", folder / "shots/new.csv").empty());
  std::string error;
  ASSERT_TRUE(RemoveFiles(FilesOfEarlierRun(name, "", folder / "shots/f.csv"), &error)) << error;
  EXPECT_TRUE(FilesOfEarlierRun(name, "", folder / "shots/f.csv").empty());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "shots" / "f-000003.bmp")) << "another type is another run";
}

TEST(EarlierRun, FindsAStackAndTheFilesAfterIt) {
  ScratchFolder folder;
  // "runner.tif" starts like the stack but lacks the "run-" of the numbered files, so it must not
  // be listed, or it would be removed with them.
  for (const char* name : {"run.tif", "run-001.tif", "run-002.tif", "run.csv", "runner.tif"}) Touch(folder / name);
  NumberedName following;
  following.prefix = folder / "run-";
  following.suffix = ".tif";
  following.width = 3;
  following.zeroPad = true;
  EXPECT_EQ(FilesOfEarlierRun(following, folder / "run.tif", folder / "run.csv"),
            (std::vector<std::string>{folder / "run.tif", folder / "run-001.tif", folder / "run-002.tif",
                                      folder / "run.csv"}));
}

TEST(SecondStats, OneLineEachSecondWithItsOwnFigures) {
  SecondStats stats;
  std::vector<std::string> lines;
  // 0.5 s apart: a line at 1.0 s and at 2.0 s; grab times 10, 20, then a time-out of 300.
  for (const auto& [at, grab, bytes, timedOut] :
       std::vector<std::tuple<double, double, uint64_t, bool>>{{500, 10, 1000000, false}, {1000, 20, 1000000, false},
                                                                 {1500, 300, 0, true}, {2000, 30, 1000000, false}}) {
    const std::string line = stats.Note(at, grab, bytes, timedOut);
    if (!line.empty()) lines.push_back(line);
  }
  EXPECT_EQ(stats.Flush(2100), "") << "no grab since the last line";
  ASSERT_EQ(lines.size(), 2u);
  // The first second counts from 0, not from the first grab at 500: two frames give 2.00 a second.
  // The median of 10 and 20 is their mean, 15.
  EXPECT_EQ(lines[0], "1.000,2,2.00,2.0,0,15.000,20.000,20.000\n");
  // A time-out is no frame, yet its wait counts among the grab times: the median of 300 and 30 is
  // 165.
  EXPECT_EQ(lines[1], "2.000,1,1.00,1.0,1,165.000,300.000,300.000\n");
  EXPECT_EQ(stats.Note(2600, 5, 0, true), "");
  EXPECT_EQ(stats.Flush(2600), "2.600,0,0.00,0.0,1,5.000,5.000,5.000\n") << "the last part of a second";
  EXPECT_EQ(std::string(SecondStats::Header()),
            "seconds,frames,fps,mb_per_s,time_outs,grab_median_ms,grab_p99_ms,grab_worst_ms\n");
}

TEST(SecondStats, PercentileIsTheNearestRank) {
  std::vector<double> values;
  // Added from high to low, so PercentileOf cannot rely on sorted input.
  for (int i = 100; i >= 1; --i) values.push_back(i);
  EXPECT_EQ(PercentileOf(values, 0.99), 99);
  EXPECT_EQ(PercentileOf(values, 1.0), 100);
  EXPECT_EQ(PercentileOf({7}, 0.99), 7);
  EXPECT_EQ(PercentileOf({}, 0.99), 0);
  values.push_back(1000);  // 101 values: the 100th is 100
  EXPECT_EQ(PercentileOf(values, 0.99), 100);
}

}  // namespace
