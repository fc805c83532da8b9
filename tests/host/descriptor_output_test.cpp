// The buffer that nx640-host writes standard output through: every byte
// arrives in order, whatever the sizes of the writes, and a failed write is
// kept with its reason.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tests/support/scratch_files.h"
#include "tools/host/cli/descriptor_output.h"

namespace {

#ifdef _WIN32
int OpenForWriting(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
}
int CloseDescriptor(int descriptor) { return _close(descriptor); }
#else
int OpenForWriting(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
}
int CloseDescriptor(int descriptor) { return close(descriptor); }
#endif

constexpr size_t kBuffer = size_t{64} * 1024;

TEST(DescriptorOutputTest, WritesOfEverySizeArriveWholeAndInOrder) {
    struct Case {
        const char* label;
        std::vector<size_t> writes;  // sizes of the texts written, one after another
    };
    for (const Case& c : {
             Case{"single characters past the buffer", std::vector<size_t>(kBuffer + 10, 1)},
             Case{"exactly the buffer", {kBuffer}},
             Case{"one byte short, then two", {kBuffer - 1, 2}},
             Case{"small, then more than the buffer", {100, 3 * kBuffer + 7, 5}},
             Case{"texts that fill the buffer in steps", std::vector<size_t>(40, 5000)},
         }) {
        SCOPED_TRACE(c.label);
        const std::string path = testsupport::Scratch("out.txt");
        std::string expected;
        {
            const int descriptor = OpenForWriting(path);
            ASSERT_GE(descriptor, 0);
            host::DescriptorOutput buffer(descriptor);
            std::ostream out(&buffer);
            for (size_t i = 0; i < c.writes.size(); ++i) {
                // Every write its own bytes, so that a lost or repeated one shows.
                std::string text(c.writes[i], static_cast<char>('a' + i % 26));
                if (c.writes[i] == 1) {
                    out.put(text[0]);
                } else {
                    out << text;
                }
                expected += text;
            }
            EXPECT_TRUE(out.flush());
            EXPECT_EQ(buffer.error(), "");
            EXPECT_EQ(host::WriteFailureReason(out), "");
            CloseDescriptor(descriptor);
        }
        EXPECT_EQ(testsupport::ReadFile(path), expected);
        std::remove(path.c_str());
    }
}

TEST(DescriptorOutputTest, AFailedWriteFailsTheStreamAndKeepsItsReason) {
    // A descriptor that was closed: every write fails with EBADF.
    const std::string path = testsupport::Scratch("closed.txt");
    const int descriptor = OpenForWriting(path);
    ASSERT_GE(descriptor, 0);
    CloseDescriptor(descriptor);
    host::DescriptorOutput buffer(descriptor);
    std::ostream out(&buffer);
    out << std::string(2 * kBuffer, 'x');
    EXPECT_FALSE(out);
    EXPECT_NE(buffer.error(), "");
    EXPECT_EQ(host::WriteFailureReason(out), ": " + buffer.error());
    std::remove(path.c_str());
}

}  // namespace
