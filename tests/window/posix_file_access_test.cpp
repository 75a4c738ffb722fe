// SPDX-License-Identifier: MIT
#include "window/posix_file_access.h"

#include "fakes/fake_files.h"
#include "fakes/memory_source.h"
#include "failing_mount.h"
#include "window/held_write.h"
#include "window/odd_files.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The bytes read at `offset`: fewer than `count` where the file ends; nullopt on a read error.
std::optional<std::string> readAt(SourceFile& source, std::uint64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    const std::optional<std::size_t> got = source.readAt(offset, bytes);
    if (!got)
        return std::nullopt;
    return std::string(bytes.begin(), bytes.begin() + long(*got));
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Pieces of the output's own bytes.
std::vector<OutputPiece> ownBytes(const std::string& text)
{
    return {std::vector<std::uint8_t>(text.begin(), text.end())};
}

mode_t permissionsOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class PosixFileAccessTest : public ::testing::Test {
protected:
    // Makes `path` hold `text`; true when it was replaced.
    bool replaceWith(const std::string& path, const std::string& text)
    {
        return !files.replaceFile(path, noSource, ownBytes(text), {});
    }

    TempFolder folder;
    PosixFileAccess files;
    MemorySource noSource{{}};
};

// --- Opening and reading the source -------------------------------------------------------

struct ReadCase {
    const char* name;
    std::uint64_t offset;
    std::size_t count;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class SourceReadTest : public PosixFileAccessTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SourceReadTest, ReadsWhatTheFileHoldsAtTheOffset)
{
    const std::string path = folder.file("source.mp3");
    writeFile(path, patternBytes(1000));
    const std::unique_ptr<SourceFile> source = files.openSource(path).file;
    ASSERT_TRUE(source);
    EXPECT_EQ(source->length(), 1000u);
    EXPECT_EQ(readAt(*source, GetParam().offset, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, SourceReadTest,
                         ::testing::Values(ReadCase{"Middle", 250, 500, patternBytes(500, 250)},
                                           ReadCase{"Whole", 0, 1000, patternBytes(1000)},
                                           ReadCase{"RunningPastTheEnd", 990, 50, patternBytes(10, 990)},
                                           ReadCase{"AtTheEnd", 1000, 5, ""},
                                           ReadCase{"PastTheEnd", 4000, 5, ""},
                                           ReadCase{"BeyondAnyFile", UINT64_MAX - 2, 5, ""},
                                           ReadCase{"NoCount", 10, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosixFileAccessTest, RefusesWhatIsNoReadableRegularFileAndSaysWhy)
{
    const std::string fifo = folder.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr std::errc missing = std::errc::no_such_file_or_directory;
    // A named pipe without a writer must neither be taken nor hold the open.
    const std::pair<std::string, std::errc> cases[] = {{"", missing},
                                                       {folder.file("missing.mp3"), missing},
                                                       {folder.path(), notARegularFile},
                                                       {fifo, notARegularFile},
                                                       {"/dev/null", notARegularFile}};
    for (const auto& [path, cause] : cases) {
        const OpenedSource opened = files.openSource(path);
        EXPECT_FALSE(opened.file) << "'" << path << "'";
        EXPECT_EQ(opened.cause, cause) << "'" << path << "'";
    }
}

TEST_F(PosixFileAccessTest, SourceThatMayNotBeReadGivesItsCause)
{
    const std::string path = folder.file("secret.mp3");
    writeFile(path, patternBytes(100));
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(runUnprivileged([&] {
                  return files.openSource(path).cause == std::errc::permission_denied;
              }),
              std::optional(true));
}

TEST_F(PosixFileAccessTest, OpensSourceThatMayNotBeWritten)
{
    const std::string path = folder.file("read-only.mp3");
    writeFile(path, patternBytes(100));
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);

    EXPECT_EQ(runUnprivileged([&] {
                  const std::unique_ptr<SourceFile> source = files.openSource(path).file;
                  return source && readAt(*source, 10, 20) == patternBytes(20, 10);
              }),
              std::optional(true));
}

TEST_F(PosixFileAccessTest, OpensRunningExecutableThatNobodyMayWrite)
{
    // Even root cannot open a running program for writing (ETXTBSY).
    const std::unique_ptr<SourceFile> source = files.openSource(fs::read_symlink("/proc/self/exe").string()).file;
    ASSERT_TRUE(source);
    EXPECT_EQ(readAt(*source, 0, 4), std::string("\x7f" "ELF"));
}

TEST_F(PosixFileAccessTest, ReadsPastTwoGibibytesOfSparseFile)
{
    constexpr std::uint64_t length = 3ULL << 30;
    constexpr std::uint64_t beyondTwoGiB = (2ULL << 30) + 7;
    const std::string path = folder.file("huge.mp3");
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(beyondTwoGiB);
        out << "mark";
        out.seekp(length - 1);
        out << 'z';
    }
    const std::unique_ptr<SourceFile> source = files.openSource(path).file;
    ASSERT_TRUE(source);
    EXPECT_EQ(source->length(), length);
    EXPECT_EQ(readAt(*source, beyondTwoGiB - 1, 6), std::string("\0mark\0", 6));
    EXPECT_EQ(readAt(*source, length - 1, 10), "z");

    // Copied by the kernel, runs past 2 GiB and up to the end come out exact.
    const std::vector<OutputPiece> pieces{SourceRange{beyondTwoGiB - 1, 6}, SourceRange{length - 2, 2}};
    ASSERT_FALSE(files.replaceFile(folder.file("out.mp3"), *source, pieces, {}));
    EXPECT_EQ(readFile(folder.file("out.mp3")), std::string("\0mark\0\0z", 8));
}

// A failing disk: the file system itself fails the read, past the first block too.
TEST_F(PosixFileAccessTest, TellsAReadThatTheFileSystemFails)
{
    constexpr std::uint64_t badByte = 300'000;
    fs::create_directory(folder.file("backing"));
    writeFile(folder.file("backing/source.mp3"), patternBytes(400'000));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    mount.failReads("source.mp3", badByte, 1);
    const std::unique_ptr<SourceFile> source = files.openSource(mount.pathOf("source.mp3")).file;
    ASSERT_TRUE(source);

    EXPECT_EQ(readAt(*source, 0, 10), patternBytes(400'000).substr(0, 10));
    EXPECT_EQ(readAt(*source, badByte - 5, 10), std::nullopt);
    EXPECT_EQ(readAt(*source, badByte + 1, 10), patternBytes(400'000).substr(badByte + 1, 10));
}

// A sparse file tells where its data lies, so that a search for frames can pass its holes.
TEST_F(PosixFileAccessTest, TellsWhereASparseFilesDataLies)
{
    constexpr std::uint64_t dataAt = std::uint64_t{600} << 20;
    constexpr std::uint64_t length = std::uint64_t{1} << 40;
    const std::string path = folder.file("sparse.mp3");
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(dataAt));
        out << "data";
    }
    fs::resize_file(path, length);
    const std::unique_ptr<SourceFile> source = files.openSource(path).file;
    ASSERT_TRUE(source);
    const std::uint64_t found = source->dataFrom(0);
    if (found == 0)
        GTEST_SKIP() << "the temporary folder's file system tells no holes";
    EXPECT_LE(found, dataAt);
    EXPECT_GT(found, dataAt - (std::uint64_t{1} << 20));
    EXPECT_EQ(source->dataFrom(dataAt + 2), dataAt + 2);
    EXPECT_EQ(source->dataFrom(dataAt + (std::uint64_t{1} << 20)), length);
    EXPECT_EQ(source->dataFrom(length), length);
    EXPECT_EQ(readAt(*source, dataAt, 4), "data");
}

TEST_F(PosixFileAccessTest, KnowsItsOwnFileUnderEveryName)
{
    const std::string path = folder.file("source.mp3");
    writeFile(path, "source");
    fs::create_directory(folder.file("sub"));
    fs::create_symlink(path, folder.file("symbolic.mp3"));
    fs::create_symlink("../source.mp3", folder.file("sub/relative.mp3"));
    fs::create_hard_link(path, folder.file("hard.mp3"));
    fs::copy_file(path, folder.file("copy.mp3"));
    const std::unique_ptr<SourceFile> source = files.openSource(path).file;
    ASSERT_TRUE(source);

    for (const std::string& same : {path, folder.file("sub/../source.mp3"), folder.file("symbolic.mp3"),
                                    folder.file("sub/relative.mp3"), folder.file("hard.mp3")})
        EXPECT_TRUE(source->isSameFileAs(same)) << same;
    for (const std::string& other : {folder.file("copy.mp3"), folder.file("missing.mp3"), std::string()})
        EXPECT_FALSE(source->isSameFileAs(other)) << other;
}

// --- Replacing the output -----------------------------------------------------------------

class PieceSource : public PosixFileAccessTest, public ::testing::WithParamInterface<bool> {};

// Runs of the source and bytes of the output's own come out in order, whether the kernel
// copies the runs (a source of this file access) or they go through a buffer (any other).
TEST_P(PieceSource, CopiesRunsOfTheSourceAndOwnBytesInOrder)
{
    const std::string bytes = patternBytes(3 << 20); // runs longer than the copy buffer
    writeFile(folder.file("source.mp3"), bytes);
    MemorySource inMemory({bytes.begin(), bytes.end()});
    const std::unique_ptr<SourceFile> onDisk = files.openSource(folder.file("source.mp3")).file;
    SourceFile& source = GetParam() ? *onDisk : inMemory;

    const std::vector<OutputPiece> pieces{SourceRange{0, 10}, std::vector<std::uint8_t>{'o', 'w', 'n'},
                                          SourceRange{1000, (3 << 20) - 1000}, SourceRange{5, 0}};
    ASSERT_FALSE(files.replaceFile(folder.file("out.mp3"), source, pieces, {}));
    EXPECT_EQ(readFile(folder.file("out.mp3")), bytes.substr(0, 10) + "own" + bytes.substr(1000));
}

// The bytes written so far come before each step, and so after each block of at most 8 MiB,
// up to the whole output; a progress that answers false stops the replacement with the earlier
// output untouched and nothing left behind, even once every byte is written, before the flush
// and the rename.
TEST_P(PieceSource, TellsTheBytesWrittenBlockByBlockAndStopsWhenTold)
{
    constexpr std::uint64_t length = 20 << 20;
    constexpr std::uint64_t largestBlock = 8 << 20;
    const std::string bytes = patternBytes(length);
    writeFile(folder.file("source.mp3"), bytes);
    MemorySource inMemory({bytes.begin(), bytes.end()});
    const std::unique_ptr<SourceFile> onDisk = files.openSource(folder.file("source.mp3")).file;
    SourceFile& source = GetParam() ? *onDisk : inMemory;
    const std::vector<OutputPiece> pieces{std::vector<std::uint8_t>{'o', 'w', 'n'}, SourceRange{0, length}};
    const std::string output = folder.file("out.mp3");

    std::vector<std::uint64_t> told;
    ASSERT_FALSE(files.replaceFile(output, source, pieces, [&](std::uint64_t written) {
        told.push_back(written);
        return true;
    }));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), 0u);
    EXPECT_EQ(told.back(), length + 3);
    std::uint64_t before = 0;
    for (const std::uint64_t written : told) {
        EXPECT_GE(written, before);
        EXPECT_LE(written - before, largestBlock);
        before = written;
    }

    writeFile(output, "earlier output");
    const std::set<std::string> namesBefore = folder.names();
    // Goes on after the own bytes, stops after the run's first block; or once all is written.
    for (const std::uint64_t lastAllowed : {std::uint64_t{3}, length + 2}) {
        EXPECT_EQ(files.replaceFile(output, source, pieces,
                                    [&](std::uint64_t written) { return written <= lastAllowed; }),
                  std::errc::operation_canceled);
        EXPECT_EQ(readFile(output), "earlier output");
        EXPECT_EQ(folder.names(), namesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, PieceSource, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "KernelCopy" : "Buffered"); });

TEST_F(PosixFileAccessTest, RunPastTheSourcesEndIsRefusedAndWritesNothing)
{
    writeFile(folder.file("source.mp3"), patternBytes(100));
    const std::unique_ptr<SourceFile> source = files.openSource(folder.file("source.mp3")).file;
    for (const SourceRange range : {SourceRange{50, 51}, SourceRange{101, 0}, SourceRange{1, UINT64_MAX}}) {
        const std::vector<OutputPiece> pieces{range};
        EXPECT_EQ(files.replaceFile(folder.file("out.mp3"), *source, pieces, {}), std::errc::invalid_argument);
    }
    EXPECT_EQ(folder.names(), std::set<std::string>{"source.mp3"});
}

TEST_F(PosixFileAccessTest, CreatesOrReplacesOutputWithExactlyTheBytes)
{
    const std::string output = folder.file("out.mp3");
    ASSERT_TRUE(replaceWith(output, patternBytes(300)));
    EXPECT_EQ(readFile(output), patternBytes(300));
    // A shorter replacement leaves nothing of the longer file behind.
    ASSERT_TRUE(replaceWith(output, "short"));
    EXPECT_EQ(readFile(output), "short");
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.mp3"});
}

TEST_F(PosixFileAccessTest, WritesThroughSymbolicLinksToTheirTarget)
{
    fs::create_directory(folder.file("music"));
    const std::string target = folder.file("music/target.mp3");
    writeFile(target, "earlier");
    fs::create_symlink("music/target.mp3", folder.file("first.mp3"));
    fs::create_symlink(folder.file("first.mp3"), folder.file("second.mp3"));
    fs::create_symlink("music/new.mp3", folder.file("dangling.mp3"));

    ASSERT_TRUE(replaceWith(folder.file("second.mp3"), "through two links"));
    EXPECT_EQ(readFile(target), "through two links");
    EXPECT_TRUE(fs::is_symlink(folder.file("first.mp3")));
    EXPECT_TRUE(fs::is_symlink(folder.file("second.mp3")));

    ASSERT_TRUE(replaceWith(folder.file("dangling.mp3"), "new target"));
    EXPECT_TRUE(fs::is_symlink(folder.file("dangling.mp3")));
    EXPECT_EQ(readFile(folder.file("music/new.mp3")), "new target");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"dangling.mp3", "first.mp3", "music", "second.mp3"}));
}

// Every kind of file but a regular one, made in the test folder; false where it cannot be made
// here (a device node takes root).
struct OddOutput {
    const char* name;
    std::function<bool(TempFolder&)> make; // makes "odd" in the folder, and more where it needs
};

void PrintTo(const OddOutput& c, std::ostream* out)
{
    *out << c.name;
}

class OddOutputTest : public PosixFileAccessTest, public ::testing::WithParamInterface<OddOutput> {};

// Writing there would destroy what the path stands for (a device, a pipe another program reads)
// or write nowhere; each is refused before anything is written, and stays what it was.
TEST_P(OddOutputTest, IsRefusedAndStaysWhatItWas)
{
    if (!GetParam().make(folder))
        GTEST_SKIP() << "cannot make " << GetParam().name << " here";
    const std::string odd = folder.file("odd");
    const auto before = kindsIn(folder.path());

    EXPECT_EQ(files.replaceFile(odd, noSource, ownBytes("bytes"), {}), notARegularFile);

    EXPECT_EQ(kindsIn(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddOutputTest,
    ::testing::Values(
        OddOutput{"NamedPipe", [](TempFolder& f) { return ::mkfifo(f.file("odd").c_str(), 0600) == 0; }},
        OddOutput{"SymbolicLinkToNamedPipe",
                  [](TempFolder& f) {
                      fs::create_symlink("pipe", f.file("odd"));
                      return ::mkfifo(f.file("pipe").c_str(), 0600) == 0;
                  }},
        // The null device's own numbers, as a careless "-o /dev/null" would name it.
        OddOutput{"CharacterDevice",
                  [](TempFolder& f) { return ::mknod(f.file("odd").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }},
        OddOutput{"SymbolicLinkToDevice",
                  [](TempFolder& f) {
                      fs::create_symlink(f.file("device"), f.file("odd"));
                      return ::mknod(f.file("device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
                  }},
        OddOutput{"Socket", [](TempFolder& f) { return makeSocket(f.file("odd")); }},
        OddOutput{"SymbolicLinkToFolder",
                  [](TempFolder& f) {
                      fs::create_directory(f.file("folder"));
                      fs::create_symlink("folder", f.file("odd"));
                      return true;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failures of the source while it is copied --------------------------------------------

// A read of the source that the file system fails ends the write, wherever the bad bytes lie,
// as a failure of the source and not of the output; nothing is written.
TEST_F(PosixFileAccessTest, ReadErrorOfTheSourceWhileCopyingIsTheSourcesAndWritesNothing)
{
    constexpr std::size_t length = 400'000;
    fs::create_directory(folder.file("backing"));
    writeFile(folder.file("backing/source.mp3"), patternBytes(length));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const TempFolder outputs;
    writeFile(outputs.file("out.mp3"), "earlier output");
    const std::unique_ptr<SourceFile> source = files.openSource(mount.pathOf("source.mp3")).file;
    ASSERT_TRUE(source);

    // In the first block, past the first 256 KiB, the very last byte.
    for (const std::uint64_t badByte : {1'000ULL, 300'000ULL, length - 1ULL}) {
        mount.failReads("source.mp3", badByte, 1);
        const std::vector<OutputPiece> pieces{bytesOf("head"), SourceRange{0, length}};
        const std::error_code cause = files.replaceFile(outputs.file("out.mp3"), *source, pieces, {});
        EXPECT_EQ(cause.category(), sourceFailureCategory()) << badByte << ": " << cause.message();
        EXPECT_EQ(cause, std::errc::io_error) << badByte;
        EXPECT_EQ(readFile(outputs.file("out.mp3")), "earlier output");
        EXPECT_EQ(outputs.names(), std::set<std::string>{"out.mp3"});
    }
}

// The file's modification time, a day before now, so that any write moves it on.
void ageModificationTime(const std::string& path)
{
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
}

// A source that changed after it was opened (after its map was made from it) is refused: the
// copy would hold bytes the map does not describe.
struct ChangedSource {
    const char* name;
    std::function<void(const std::string& path)> change;
};

void PrintTo(const ChangedSource& c, std::ostream* out)
{
    *out << c.name;
}

class ChangedSourceTest : public PosixFileAccessTest, public ::testing::WithParamInterface<ChangedSource> {};

TEST_P(ChangedSourceTest, IsRefusedAsTheSourcesFailureAndWritesNothing)
{
    const std::string path = folder.file("source.mp3");
    writeFile(path, patternBytes(10'000));
    ageModificationTime(path);
    writeFile(folder.file("out.mp3"), "earlier output");
    const std::unique_ptr<SourceFile> source = files.openSource(path).file;
    ASSERT_TRUE(source);
    GetParam().change(path);
    const std::set<std::string> namesBefore = folder.names();

    const std::vector<OutputPiece> pieces{SourceRange{1000, 5000}};
    EXPECT_EQ(files.replaceFile(folder.file("out.mp3"), *source, pieces, {}), sourceChanged());
    EXPECT_EQ(readFile(folder.file("out.mp3")), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedSourceTest,
    ::testing::Values(
        ChangedSource{"ShrankBeforeTheStretch", [](const std::string& p) { fs::resize_file(p, 500); }},
        ChangedSource{"ShrankWithinTheStretch", [](const std::string& p) { fs::resize_file(p, 3000); }},
        ChangedSource{"ShrankAfterTheStretch", [](const std::string& p) { fs::resize_file(p, 8000); }},
        ChangedSource{"RewrittenInPlace",
                      [](const std::string& p) {
                          std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << patternBytes(10'000, 9);
                      }},
        ChangedSource{"ReplacedByAnotherFile",
                      [](const std::string& p) {
                          writeFile(p + ".new", patternBytes(10'000));
                          fs::rename(p + ".new", p);
                      }},
        ChangedSource{"Removed", [](const std::string& p) { fs::remove(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A write that crashed left its pending file; the next write into that folder removes it, and
// nothing else: not the pending files that a writer holds locked, whatever its process id
// (one in another PID namespace may share ours, or name none here), nor other hidden files.
TEST_F(PosixFileAccessTest, NextWriteRemovesPendingFilesThatNoWriterHolds)
{
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getpid());
    const std::vector<std::string> unheld{".quorvel-" + ended + "-0.part", ".quorvel-" + ended + "-12.part",
                                          ".quorvel-" + running + "-3.part"};
    const std::vector<std::string> kept{".quorvel-1-0.part",       ".quorvel-" + ended + "-7.part",
                                        ".quorvel-x-0.part",       ".quorvel-" + ended + "-0.partial",
                                        ".quorvel-" + ended + ".part", "song.part"};
    for (const std::string& name : unheld)
        writeFile(folder.file(name), "left behind");
    for (const std::string& name : kept)
        writeFile(folder.file(name), "left behind");
    // Held by writers: one under a process id that runs, one under one that does not.
    std::vector<int> locks;
    for (const std::string& name : {kept[0], kept[1]}) {
        locks.push_back(::open(folder.file(name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0);
    }
    // Never opened: a named pipe would hold the clean-up.
    ASSERT_EQ(::mkfifo(folder.file(".quorvel-" + ended + "-5.part").c_str(), 0600), 0);

    ASSERT_TRUE(replaceWith(folder.file("out.mp3"), "new"));

    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"out.mp3", ".quorvel-" + ended + "-5.part"});
    EXPECT_EQ(folder.names(), expected);
    for (const int lock : locks)
        ::close(lock);
}

// A write under way, in a folder whose file system makes nameless files and in one where it
// does not.
class WriteUnderWay : public PosixFileAccessTest, public ::testing::WithParamInterface<bool> {
protected:
    bool namelessFilesRefused() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(FileSystems, WriteUnderWay, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "NamedPendingFile" : "Nameless"); });

// Where the file system allows, the file being written has no name at all; elsewhere it has
// one hidden pending name, which goes once the file is in place.
TEST_P(WriteUnderWay, ShowsNoFileButAPendingOneWhereNeededUntilInPlace)
{
    if (!namelessFilesRefused() && !makesNamelessFiles(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path() << " makes no nameless files";
    writeFile(folder.file("out.mp3"), "earlier output");
    HeldWrite write(folder.file("out.mp3"), bytesOf(patternBytes(5000)), namelessFilesRefused());
    WAIT_UNTIL_WRITING(write);

    std::set<std::string> during = folder.names();
    const std::size_t pending = std::erase_if(during, [](const std::string& name) { return name.ends_with(".part"); });
    EXPECT_EQ(pending, namelessFilesRefused() ? 1u : 0u);
    EXPECT_EQ(during, std::set<std::string>{"out.mp3"});
    EXPECT_EQ(readFile(folder.file("out.mp3")), "earlier output");

    EXPECT_EQ(write.finish(), std::optional(true));
    EXPECT_EQ(readFile(folder.file("out.mp3")), patternBytes(5000));
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.mp3"});
}

// A crash midway leaves the earlier output as it was and, at most, a pending file that the
// next write into the folder removes.
TEST_P(WriteUnderWay, KilledMidwayLeavesEarlierOutputAndNothingTheNextWriteKeeps)
{
    writeFile(folder.file("out.mp3"), "earlier output");
    HeldWrite write(folder.file("out.mp3"), bytesOf(patternBytes(5000)), namelessFilesRefused());
    WAIT_UNTIL_WRITING(write);
    write.kill();
    EXPECT_EQ(readFile(folder.file("out.mp3")), "earlier output");

    ASSERT_TRUE(replaceWith(folder.file("other.mp3"), "next"));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"other.mp3", "out.mp3"}));
}

TEST_F(PosixFileAccessTest, ReplacedOutputKeepsItsPermissions)
{
    const std::string output = folder.file("out.mp3");
    writeFile(output, "earlier");
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(replaceWith(output, "new"));
    EXPECT_EQ(permissionsOf(output), 0640u);
}

TEST_F(PosixFileAccessTest, NewOutputGetsTheUsualPermissions)
{
    const mode_t savedMask = ::umask(022);
    const bool replaced = replaceWith(folder.file("out.mp3"), "new");
    ::umask(savedMask);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(permissionsOf(folder.file("out.mp3")), 0644u);
}

// --- What the replaced file keeps besides its bytes --------------------------------------

// Who owns a file, and its permission bits.
struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t permissions;
    friend bool operator==(const Ownership&, const Ownership&) = default;
};

void PrintTo(const Ownership& o, std::ostream* out)
{
    *out << o.owner << ':' << o.group << " 0" << std::oct << o.permissions << std::dec;
}

Ownership ownershipOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

constexpr uid_t firstUser = 1001;
constexpr uid_t secondUser = 1002;
constexpr gid_t sharedGroup = 2000;
constexpr uid_t nobodyId = 65534;

// Who replaces a file, whose it is, in a folder that gives new files its group or not, and
// whether the replacement keeps it as it was or is refused because the new file may not be
// given its owner or group.
struct OwnershipCase {
    const char* name;
    UserIds writer;
    Ownership existing;
    bool replaced;
    mode_t folderPermissions = 0777;
};

void PrintTo(const OwnershipCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplacedOwnership : public PosixFileAccessTest, public ::testing::WithParamInterface<OwnershipCase> {};

// In a folder the writer may write, of the shared group, the output either comes out with its
// owner, group and permissions as they were, set-user-ID and set-group-ID bits included, or is
// refused with ownershipNotKept and left as it was, with nothing left behind. Never does a file
// change hands.
TEST_P(ReplacedOwnership, KeepsOwnerGroupAndPermissionsOrIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users takes root";
    const OwnershipCase& c = GetParam();
    const std::string shared = folder.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, sharedGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderPermissions), 0);
    const std::string output = shared + "/ring.mp3";
    writeFile(output, "the ringtone from before");
    ASSERT_EQ(::chown(output.c_str(), c.existing.owner, c.existing.group), 0);
    ASSERT_EQ(::chmod(output.c_str(), c.existing.permissions), 0);

    const std::optional<bool> asExpected = runAs(c.writer, [&] {
        const std::error_code cause = files.replaceFile(output, noSource, ownBytes("the new ringtone"), {});
        return c.replaced ? !cause : cause == OutputFault::ownershipNotKept;
    });

    EXPECT_EQ(asExpected, std::optional(true));
    EXPECT_EQ(readFile(output), c.replaced ? "the new ringtone" : "the ringtone from before");
    EXPECT_EQ(ownershipOf(output), c.existing);
    EXPECT_EQ(fs::directory_iterator(shared)->path().filename(), "ring.mp3");
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

const UserIds secondUserInTheGroup{secondUser, secondUser, {sharedGroup}};
const UserIds secondUserAlone{secondUser, secondUser, {}};
const UserIds root{0, 0, {}};

INSTANTIATE_TEST_SUITE_P(
    Writers, ReplacedOwnership,
    ::testing::Values(
        // What a user does most: the file is theirs, of a group they are in.
        OwnershipCase{"OwnFile", secondUserInTheGroup, {secondUser, sharedGroup, 0640}, true},
        OwnershipCase{"OwnSetGroupIdFile", secondUserInTheGroup, {secondUser, sharedGroup, 02750}, true},
        OwnershipCase{"AnotherUsersFileOfASharedGroup", secondUserInTheGroup, {firstUser, sharedGroup, 0660}, false},
        OwnershipCase{"AnotherUsersSetUserIdFile", secondUserInTheGroup, {firstUser, sharedGroup, 04775}, false},
        // The group's members would lose the file; where the folder gives new files its group,
        // they keep it.
        OwnershipCase{"OwnFileOfAGroupNotTheirs", secondUserAlone, {secondUser, sharedGroup, 0660}, false},
        OwnershipCase{"OwnFileOfTheSetGroupIdFoldersGroup", secondUserAlone, {secondUser, sharedGroup, 0660}, true,
                      02777},
        OwnershipCase{"RootReplacingNobodysFile", root, {nobodyId, nobodyId, 0640}, true},
        OwnershipCase{"RootReplacingAnotherUsersSetUserIdFile", root, {firstUser, sharedGroup, 04755}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The extended attributes of a file: each name with its value.
std::map<std::string, std::string> extendedAttributesOf(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(4096, '\0');
    const ssize_t listed = ::listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; listed > 0 && at < std::size_t(listed); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(4096, '\0');
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = value.substr(0, std::size_t(std::max<ssize_t>(got, 0)));
    }
    return attributes;
}

// An access control list as the kernel keeps it (system.posix_acl_access): the owner may read
// and write, `reader` may read, the owning group and others nothing.
std::string accessListLettingRead(uid_t reader)
{
    const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &tag, 2);
        std::memcpy(bytes.data() + 2, &permissions, 2);
        std::memcpy(bytes.data() + 4, &id, 4);
        return bytes;
    };
    constexpr std::uint32_t version = 2;
    constexpr std::uint32_t anyone = 0xffffffff;
    std::string list(reinterpret_cast<const char*>(&version), 4);
    list += entry(0x01, 6, anyone);  // the owner
    list += entry(0x02, 4, reader);  // a named user
    list += entry(0x04, 0, anyone);  // the owning group
    list += entry(0x10, 4, anyone);  // the mask
    list += entry(0x20, 0, anyone);  // others
    return list;
}

// A folder on a file system that keeps extended attributes and access control lists: a tmpfs
// of its own where the tests run as root, else the test folder as it is.
class MemoryFolder {
public:
    explicit MemoryFolder(const std::string& path) : path_(path)
    {
        fs::create_directory(path_);
        mounted = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,mode=0700") == 0;
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    ~MemoryFolder()
    {
        if (mounted)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool mounted = false;
};

// The output's own attributes and its access control list (which another user reads it
// through) come with it, and so do the permissions the list goes with.
TEST_F(PosixFileAccessTest, ReplacedOutputKeepsItsExtendedAttributesAndAccessList)
{
    const MemoryFolder memory(folder.file("memory"));
    const std::string output = memory.file("ring.mp3");
    writeFile(output, "the ringtone from before");
    const std::string accessList = accessListLettingRead(firstUser);
    if (::setxattr(output.c_str(), "user.comment", "铃声", std::strlen("铃声"), 0) != 0 ||
        ::setxattr(output.c_str(), "system.posix_acl_access", accessList.data(), accessList.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes or access control lists here: " << std::strerror(errno);
    const auto attributesBefore = extendedAttributesOf(output);
    const Ownership ownershipBefore = ownershipOf(output);

    ASSERT_TRUE(replaceWith(output, "the new ringtone"));
    EXPECT_EQ(readFile(output), "the new ringtone");
    EXPECT_EQ(extendedAttributesOf(output), attributesBefore);
    EXPECT_EQ(ownershipOf(output), ownershipBefore);
}

// Attributes that the writer may not read cannot be kept: the output is refused and stays.
TEST_F(PosixFileAccessTest, OutputWhoseAttributesMayNotBeReadIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    const MemoryFolder memory(folder.file("memory"));
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.file("memory").c_str(), 0777), 0);
    const std::string output = memory.file("ring.mp3");
    writeFile(output, "the ringtone from before");
    if (::setxattr(output.c_str(), "user.comment", "铃声", std::strlen("铃声"), 0) != 0)
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    ASSERT_EQ(::chown(output.c_str(), secondUser, secondUser), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0200), 0); // its owner may write it, not read it

    EXPECT_EQ(runAs(secondUserAlone, [&] {
                  return files.replaceFile(output, noSource, ownBytes("the new ringtone"), {}) ==
                         OutputFault::attributesNotKept;
              }),
              std::optional(true));
    EXPECT_EQ(readFile(output), "the ringtone from before");
}

// A file system that cannot set permissions or owners at all (FAT through FUSE, which lacks
// chmod): nothing that would change nothing is asked of it, and what would change something is
// left as it gives it; the output is replaced either way.
TEST_F(PosixFileAccessTest, ReplacesOnAFileSystemThatCannotSetPermissions)
{
    fs::create_directory(folder.file("backing"));
    const std::string backingOutput = folder.file("backing/ring.mp3");
    writeFile(backingOutput, "the ringtone from before");
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    mount.lack({"chmod", "chown"});
    const std::string output = mount.pathOf("ring.mp3").string();

    const mode_t savedMask = ::umask(022);
    for (const mode_t permissions : {0644, 0664}) { // as a new file gets it, and not
        ASSERT_EQ(::chmod(backingOutput.c_str(), permissions), 0);
        EXPECT_TRUE(replaceWith(output, "the new ringtone")) << std::oct << permissions;
        EXPECT_EQ(readFile(backingOutput), "the new ringtone");
        writeFile(backingOutput, "the ringtone from before");
    }
    ::umask(savedMask);
    EXPECT_EQ(fs::directory_iterator(folder.file("backing"))->path().filename(), "ring.mp3");
}

// Each case makes the write to an output fail; the earlier output in the folder must come out
// untouched and no other file may appear.
struct FailedReplaceCase {
    const char* name;
    // Prepares the folder, which holds the earlier output "out.mp3"; gives the path to write.
    std::function<std::string(TempFolder&)> prepare;
    std::error_condition cause;
    enum { directly, withFileSizeLimit, asNobody } run = directly;
};

void PrintTo(const FailedReplaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedReplaceTest : public PosixFileAccessTest, public ::testing::WithParamInterface<FailedReplaceCase> {};

TEST_P(FailedReplaceTest, LeavesEarlierOutputAsItWasAndNothingBehind)
{
    const std::string earlier = folder.file("out.mp3");
    writeFile(earlier, "earlier output");
    const std::string path = GetParam().prepare(folder);
    const std::set<std::string> namesBefore = folder.names();
    const std::string bytes = patternBytes(4096);

    std::optional<bool> replaced;
    switch (GetParam().run) {
    case FailedReplaceCase::directly: {
        const std::error_code cause = files.replaceFile(path, noSource, ownBytes(bytes), {});
        EXPECT_EQ(cause, GetParam().cause) << cause.message();
        replaced = !cause;
        break;
    }
    case FailedReplaceCase::withFileSizeLimit: {
        const FileSizeLimit limit(1024);
        const std::error_code cause = files.replaceFile(path, noSource, ownBytes(bytes), {});
        EXPECT_EQ(cause, GetParam().cause) << cause.message();
        replaced = !cause;
        break;
    }
    case FailedReplaceCase::asNobody:
        EXPECT_EQ(runUnprivileged([&] {
                      return files.replaceFile(path, noSource, ownBytes(bytes), {}) == GetParam().cause;
                  }),
                  std::optional(true));
        replaced = false;
        break;
    }

    EXPECT_EQ(replaced, std::optional(false));
    EXPECT_EQ(readFile(earlier), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
}

constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms readAndEnter = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedReplaceTest,
    ::testing::Values(
        FailedReplaceCase{"NoOutputChosen", [](TempFolder&) { return std::string(); },
                                          std::errc::no_such_file_or_directory},
        FailedReplaceCase{"MissingFolder", [](TempFolder& f) { return f.file("missing/out.mp3"); },
                          std::errc::no_such_file_or_directory},
        FailedReplaceCase{"OutputIsAFolder",
                          [](TempFolder& f) {
                              fs::create_directory(f.file("folder.mp3"));
                              return f.file("folder.mp3");
                          },
                          notARegularFile},
        FailedReplaceCase{"SymbolicLinkLoop",
                          [](TempFolder& f) {
                              fs::create_symlink("loop-b.mp3", f.file("loop-a.mp3"));
                              fs::create_symlink("loop-a.mp3", f.file("loop-b.mp3"));
                              return f.file("loop-a.mp3");
                          },
                          std::errc::too_many_symbolic_link_levels},
        FailedReplaceCase{"DiskFullMidway", [](TempFolder& f) { return f.file("out.mp3"); },
                          std::errc::file_too_large, FailedReplaceCase::withFileSizeLimit},
        FailedReplaceCase{"ReadOnlyOutput",
                          [](TempFolder& f) {
                              fs::permissions(f.path(), fs::perms::all);
                              fs::permissions(f.file("out.mp3"), readOnly);
                              return f.file("out.mp3");
                          },
                          std::errc::permission_denied, FailedReplaceCase::asNobody},
        FailedReplaceCase{"FolderNotWritable",
                          [](TempFolder& f) {
                              fs::permissions(f.file("out.mp3"), fs::perms::all);
                              fs::permissions(f.path(), readAndEnter);
                              return f.file("out.mp3");
                          },
                          make_error_code(OutputFault::folderNotWritable).default_error_condition(),
                          FailedReplaceCase::asNobody}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
