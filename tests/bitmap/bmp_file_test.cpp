// Loading from a file: the name is taken from the current directory, and an unopenable file
// names its full path and the system's reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bmp_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string ErrorOf(const std::string& fileName)
{
    // Only LoadError is turned into text; other exceptions fail the test.
    try {
        bitmap::LoadBitmapFile(fileName);
        return "";
    } catch (const bitmap::LoadError& e) {
        return e.what();
    }
}

/// Runs each test in a fresh temporary directory made the current one.
class LoadBitmapFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the directory changes, so that TearDown can return to it.
        previous_ = fs::current_path();
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/bitmap-file-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        fs::current_path(directory_);
    }

    void TearDown() override
    {
        // The process leaves the directory before deleting it, so the following tests do not start
        // in one that is gone.
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }

    static void Write(const std::string& name, const bitmap_test::Bytes& bytes)
    {
        ASSERT_TRUE(test_support::WriteBytes(name, bytes)) << name;
    }

    fs::path previous_;
    fs::path directory_;
};

TEST_F(LoadBitmapFile, MissingFileNamesItsFullPath)
{
    // A relative name is reported with the current directory in front, here the temporary one.
    EXPECT_EQ(ErrorOf("Lens.bmp"), "Cannot open file \"" + directory_.string() +
                                       "/Lens.bmp\". No such file or directory");
    EXPECT_EQ(ErrorOf("sub/Body.bmp"), "Cannot open file \"" + directory_.string() +
                                           "/sub/Body.bmp\". No such file or directory");
}

TEST_F(LoadBitmapFile, DirectoryCannotBeOpened)
{
    // On Linux a directory can be opened for reading and fails only when it is read, so the error
    // has to be noticed there at the latest.
    fs::create_directory("Body.bmp");
    EXPECT_EQ(ErrorOf("Body.bmp"),
              "Cannot open file \"" + directory_.string() + "/Body.bmp\". Is a directory");
}

TEST_F(LoadBitmapFile, RelativeNameIsReadFromTheCurrentDirectory)
{
    Write("Body.bmp", bitmap_test::ReadBytes(bitmap_test::DataPath("g/pal8.bmp")));
    const lens::SpriteBitmap picture = bitmap::LoadBitmapFile("Body.bmp");
    EXPECT_EQ(picture.Width(), 127);
    EXPECT_EQ(picture.Height(), 64);
}

TEST_F(LoadBitmapFile, EmptyFileIsAnEmptyPicture)
{
    Write("Lens.bmp", {});
    const lens::SpriteBitmap picture = bitmap::LoadBitmapFile("Lens.bmp");
    EXPECT_TRUE(picture.Empty());
}

TEST_F(LoadBitmapFile, DecoderErrorsPassThrough)
{
    // Three bytes are fewer than the 14 of a file header.
    Write("Lens.bmp", {'B', 'M', 0});
    EXPECT_EQ(ErrorOf("Lens.bmp"), bitmap_test::StreamRead);
    // The bytes are plentiful but do not begin with "BM", so the other message is expected.
    Write("Body.bmp", bitmap_test::Bytes(70000, 'x'));  // longer than one read
    EXPECT_EQ(ErrorOf("Body.bmp"), bitmap_test::Invalid);
}

}  // namespace
