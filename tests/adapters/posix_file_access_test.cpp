/*
 * Exercises PosixFileAccess on real files in a temporary folder: opening a source and reading byte
 * ranges from it, telling whether another path names the same file, and replacing an output file's
 * bytes. PosixFileAccessTest gives every test a fresh TempFolder and adapter, and the
 * parameterized suites SourceReadTest and FailedReplaceTest derive from it, so each case gets its
 * own folder. The helpers turn strings into byte spans and read results back into optional
 * strings, so one EXPECT_EQ covers both content and the no-block case. Failed replacements run
 * directly, under a file size limit or through runUnprivileged, and each must leave the earlier
 * output and the folder's names as they were.
 */
#include "adapters/posix_file_access.h"

#include "fakes/fake_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Views the string's characters as bytes without copying, so the span is valid only while `text`
// lives; every caller passes it straight into replaceFile within the same expression.
std::span<const std::byte> asBytes(const std::string& text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// The bytes read at `offset`; nullopt when the read gives none.
std::optional<std::string> readAt(SourceFile& source, std::int64_t offset, std::int64_t count)
{
    // A missing block becomes nullopt, which the read cases tell apart from an empty string.
    const std::unique_ptr<ByteBlock> block = source.read(offset, count);
    if (!block)
        return std::nullopt;
    const std::span<const std::byte> bytes = block->bytes();
    // Copies the bytes into a string, so the result outlives the block that is freed on return.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Because `status` is zero-initialised, a failed stat gives 0 here. The 07777 mask drops the
// file-type bits and keeps permission, setuid, setgid and sticky bits, so results compare directly
// with values like 0640.
mode_t permissionsOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// gtest builds a new fixture for every test, so each test starts with an empty folder and its own
// adapter.
class PosixFileAccessTest : public ::testing::Test {
protected:
    TempFolder folder;
    PosixFileAccess files;
};

// --- Opening and reading the source -------------------------------------------------------

struct ReadCase {
    const char* name;
    std::int64_t offset;
    std::int64_t count;
    // nullopt means the read must give no block at all, not an empty one.
    std::optional<std::string> expected;
};

// gtest prints a parameter with PrintTo in test names and failure messages; printing only the name
// avoids dumping the expected bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class SourceReadTest : public PosixFileAccessTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SourceReadTest, ReadsWhatTheFileHoldsAtTheOffset)
{
    // Each case expects patternBytes(count, offset), the same pattern picked up at the read's
    // offset, so a read from the wrong place shows up as different bytes.
    const std::string path = folder.file("source.mp3");
    writeFile(path, patternBytes(1000));
    const std::unique_ptr<SourceFile> source = files.openSource(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->length(), 1000);
    EXPECT_EQ(readAt(*source, GetParam().offset, GetParam().count), GetParam().expected);
}

// Reads are cut at the end of the file: 990 + 50 runs past 1000, so only the last 10 bytes come
// back. A read at or past the end, with a zero or negative count, or at a negative offset gives no
// block. The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Reads, SourceReadTest,
                         ::testing::Values(ReadCase{"Middle", 250, 500, patternBytes(500, 250)},
                                           ReadCase{"Whole", 0, 1000, patternBytes(1000)},
                                           ReadCase{"RunningPastTheEnd", 990, 50, patternBytes(10, 990)},
                                           ReadCase{"AtTheEnd", 1000, 5, std::nullopt},
                                           ReadCase{"PastTheEnd", 4000, 5, std::nullopt},
                                           ReadCase{"NoCount", 10, 0, std::nullopt},
                                           ReadCase{"NegativeCount", 10, -5, std::nullopt},
                                           ReadCase{"NegativeOffset", -1, 5, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty path, a missing file, a folder and a named pipe must each be refused.
TEST_F(PosixFileAccessTest, RefusesWhatIsNoReadableRegularFile)
{
    const std::string fifo = folder.file("pipe.mp3");
    // The pipe is created with 0600 and nothing ever opens its write end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A named pipe without a writer must neither be taken nor hold the open.
    for (const std::string& path : {std::string(), folder.file("missing.mp3"), folder.path(), fifo})
        EXPECT_FALSE(files.openSource(path)) << "'" << path << "'";
}

TEST_F(PosixFileAccessTest, OpensSourceThatMayNotBeWritten)
{
    const std::string path = folder.file("read-only.mp3");
    writeFile(path, patternBytes(100));
    // The folder lets others enter it but not list or write it. The file may be read by anyone and
    // written by nobody, so an open that asked for write access would fail for the unprivileged
    // user.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);

    // Comparing with std::optional(true) needs the lambda's result to come back and be true.
    EXPECT_EQ(runUnprivileged([&] {
                  const std::unique_ptr<SourceFile> source = files.openSource(path);
                  return source && readAt(*source, 10, 20) == patternBytes(20, 10);
              }),
              std::optional(true));
}

// /proc/self/exe is the running test binary, which the kernel will not let anyone open for
// writing.
TEST_F(PosixFileAccessTest, OpensRunningExecutableThatNobodyMayWrite)
{
    // Even root cannot open a running program for writing (ETXTBSY).
    const std::unique_ptr<SourceFile> source = files.openSource(fs::read_symlink("/proc/self/exe").string());
    ASSERT_TRUE(source);
    // An ELF executable starts with the byte 0x7f followed by "ELF".
    EXPECT_EQ(readAt(*source, 0, 4), std::string("\x7f" "ELF"));
}

TEST_F(PosixFileAccessTest, ReadsPastTwoGibibytesOfSparseFile)
{
    // length is 3 GiB (3221225472 bytes) and beyondTwoGiB is 2147483655, past what a signed 32-bit
    // offset holds, so any narrowing to 32 bits in length or offset breaks these reads.
    constexpr std::int64_t length = 3LL << 30;
    constexpr std::int64_t beyondTwoGiB = (2LL << 30) + 7;
    const std::string path = folder.file("huge.mp3");
    {
        // Seeking past the end and writing leaves holes that read back as zero bytes, so the file
        // takes little real disk space.
        std::ofstream out(path, std::ios::binary);
        out.seekp(beyondTwoGiB);
        out << "mark";
        out.seekp(length - 1);
        out << 'z';
    }
    const std::unique_ptr<SourceFile> source = files.openSource(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->length(), length);
    // Six bytes from one before the mark: a hole byte, "mark", then another hole byte.
    EXPECT_EQ(readAt(*source, beyondTwoGiB - 1, 6), std::string("\0mark\0", 6));
    // Ten bytes asked for at the last byte; only 'z' exists, so exactly one comes back.
    EXPECT_EQ(readAt(*source, length - 1, 10), "z");
}

// Two symbolic links (one absolute, one relative to its own folder), a path through "sub/.." and a
// hard link all name the source file. The copy has equal bytes but is another file, and a missing
// or empty path names none.
TEST_F(PosixFileAccessTest, KnowsItsOwnFileUnderEveryName)
{
    const std::string path = folder.file("source.mp3");
    writeFile(path, "source");
    fs::create_directory(folder.file("sub"));
    fs::create_symlink(path, folder.file("symbolic.mp3"));
    fs::create_symlink("../source.mp3", folder.file("sub/relative.mp3"));
    fs::create_hard_link(path, folder.file("hard.mp3"));
    fs::copy_file(path, folder.file("copy.mp3"));
    const std::unique_ptr<SourceFile> source = files.openSource(path);
    ASSERT_TRUE(source);

    for (const std::string& same : {path, folder.file("sub/../source.mp3"), folder.file("symbolic.mp3"),
                                    folder.file("sub/relative.mp3"), folder.file("hard.mp3")})
        EXPECT_TRUE(source->isSameFileAs(same)) << same;
    for (const std::string& other : {folder.file("copy.mp3"), folder.file("missing.mp3"), std::string()})
        EXPECT_FALSE(source->isSameFileAs(other)) << other;
}

// --- Replacing the output -----------------------------------------------------------------

TEST_F(PosixFileAccessTest, CreatesOrReplacesOutputWithExactlyTheBytes)
{
    // The output does not exist yet, so this first call must create it.
    const std::string output = folder.file("out.mp3");
    ASSERT_TRUE(files.replaceFile(output, asBytes(patternBytes(300))));
    EXPECT_EQ(readFile(output), patternBytes(300));
    // A shorter replacement leaves nothing of the longer file behind.
    ASSERT_TRUE(files.replaceFile(output, asBytes("short")));
    EXPECT_EQ(readFile(output), "short");
    // Only out.mp3 may exist afterwards, so no temporary or backup file is left beside it.
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.mp3"});
}

// second.mp3 points to first.mp3 by absolute path, first.mp3 points to music/target.mp3 relative
// to the folder, and dangling.mp3 points to a file that does not exist yet.
TEST_F(PosixFileAccessTest, WritesThroughSymbolicLinksToTheirTarget)
{
    fs::create_directory(folder.file("music"));
    const std::string target = folder.file("music/target.mp3");
    writeFile(target, "earlier");
    fs::create_symlink("music/target.mp3", folder.file("first.mp3"));
    fs::create_symlink(folder.file("first.mp3"), folder.file("second.mp3"));
    fs::create_symlink("music/new.mp3", folder.file("dangling.mp3"));

    // Writing through both links must change the final target's bytes and keep both links as
    // links.
    ASSERT_TRUE(files.replaceFile(folder.file("second.mp3"), asBytes("through two links")));
    EXPECT_EQ(readFile(target), "through two links");
    EXPECT_TRUE(fs::is_symlink(folder.file("first.mp3")));
    EXPECT_TRUE(fs::is_symlink(folder.file("second.mp3")));

    // Through the dangling link the missing target is created, and the link stays a link.
    ASSERT_TRUE(files.replaceFile(folder.file("dangling.mp3"), asBytes("new target")));
    EXPECT_TRUE(fs::is_symlink(folder.file("dangling.mp3")));
    EXPECT_EQ(readFile(folder.file("music/new.mp3")), "new target");
    // Only the top-level entries are listed, and no temporary file may be left among them.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"dangling.mp3", "first.mp3", "music", "second.mp3"}));
}

TEST_F(PosixFileAccessTest, ReplacedOutputKeepsItsPermissions)
{
    const std::string output = folder.file("out.mp3");
    writeFile(output, "earlier");
    // Sets 0640, owner read and write plus group read, which the replaced file must still have
    // afterwards.
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(files.replaceFile(output, asBytes("new")));
    EXPECT_EQ(permissionsOf(output), 0640u);
}

TEST_F(PosixFileAccessTest, NewOutputGetsTheUsualPermissions)
{
    // With umask 022 a new file made with 0666 gets 0644. The umask is process-wide, so it is
    // restored before the ASSERT that could end the test.
    const mode_t savedMask = ::umask(022);
    const bool replaced = files.replaceFile(folder.file("out.mp3"), asBytes("new"));
    ::umask(savedMask);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(permissionsOf(folder.file("out.mp3")), 0644u);
}

// Each case makes the write to an output fail; the earlier output in the folder must come out
// untouched and no other file may appear.
struct FailedReplaceCase {
    // Names the case in the printed test name.
    const char* name;
    // Prepares the folder, which holds the earlier output "out.mp3"; gives the path to write.
    std::function<std::string(TempFolder&)> prepare;
    // Picks how the replace is run; it is `directly` unless a case says otherwise.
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
    // 4096 bytes is more than the 1024-byte limit used by the disk-full case.
    const std::string bytes = patternBytes(4096);

    // Staying nullopt only if no branch ran the replace, which the final check would then report.
    std::optional<bool> replaced;
    switch (GetParam().run) {
    case FailedReplaceCase::directly:
        replaced = files.replaceFile(path, asBytes(bytes));
        break;
    case FailedReplaceCase::withFileSizeLimit: {
        // The limit lives only for this block, so it covers this one replace and nothing after.
        const FileSizeLimit limit(1024);
        replaced = files.replaceFile(path, asBytes(bytes));
        break;
    }
    case FailedReplaceCase::asNobody:
        replaced = runUnprivileged([&] { return files.replaceFile(path, asBytes(bytes)); });
        break;
    }

    // The replace must have run and reported failure.
    EXPECT_EQ(replaced, std::optional(false));
    EXPECT_EQ(readFile(earlier), "earlier output");
    // The same names as before the write, so no temporary file may be left behind.
    EXPECT_EQ(folder.names(), namesBefore);
}

// readOnly is 0444, and readAndEnter is 0555: read and enter for everyone, write for no one.
constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms readAndEnter = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedReplaceTest,
    ::testing::Values(
        FailedReplaceCase{"NoOutputChosen", [](TempFolder&) { return std::string(); }},
        FailedReplaceCase{"MissingFolder", [](TempFolder& f) { return f.file("missing/out.mp3"); }},
        FailedReplaceCase{"OutputIsAFolder",
                          [](TempFolder& f) {
                              // A folder where the output should go cannot be replaced by file
                              // bytes.
                              fs::create_directory(f.file("folder.mp3"));
                              return f.file("folder.mp3");
                          }},
        FailedReplaceCase{"SymbolicLinkLoop",
                          [](TempFolder& f) {
                              // Each link points to the other, so resolving either never ends.
                              fs::create_symlink("loop-b.mp3", f.file("loop-a.mp3"));
                              fs::create_symlink("loop-a.mp3", f.file("loop-b.mp3"));
                              return f.file("loop-a.mp3");
                          }},
        FailedReplaceCase{"DiskFullMidway", [](TempFolder& f) { return f.file("out.mp3"); },
                          FailedReplaceCase::withFileSizeLimit},
        FailedReplaceCase{"ReadOnlyOutput",
                          [](TempFolder& f) {
                              // The folder is writable by everyone here, so only the file's own
                              // read-only mode blocks the write.
                              fs::permissions(f.path(), fs::perms::all);
                              fs::permissions(f.file("out.mp3"), readOnly);
                              return f.file("out.mp3");
                          },
                          FailedReplaceCase::asNobody},
        FailedReplaceCase{"FolderNotWritable",
                          [](TempFolder& f) {
                              // The file itself is writable by everyone, so only the folder's
                              // missing write permission blocks the replace.
                              fs::permissions(f.file("out.mp3"), fs::perms::all);
                              fs::permissions(f.path(), readAndEnter);
                              return f.file("out.mp3");
                          },
                          FailedReplaceCase::asNobody}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
