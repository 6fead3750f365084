// The message texts of the failure kinds.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/Errors.h"

namespace tarvello {
namespace {

TEST(Errors, MessagesCarryTheSystemText) {
  EXPECT_EQ(EOSError(12).message(), "System Error.  Code: 12.\r\nCannot allocate memory");
  EXPECT_EQ(EOSError(12).errorCode(), 12);
  EXPECT_EQ(EOutOfResources(0).message(), "Out of system resources");
  EXPECT_EQ(EOutOfResources(ENOMEM).message(), "Cannot allocate memory");
  EXPECT_STREQ(EReadError().what(), "Stream read error");
  EXPECT_STREQ(EWriteError().what(), "Stream write error");
  EXPECT_EQ(EInvalidGraphic(kIconImageNotValid).message(), "Icon image is not valid");
}

TEST(Errors, FileMessagesNameTheAbsolutePath) {
  std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(EFOpenError("x", ENOENT).message(),
            "Cannot open file \"" + folder + "/x\". No such file or directory");
  // ".." stays as given: "a" may be a link elsewhere or missing, so "a/.." need not be
  // this folder; "." parts and doubled separators name nothing and go.
  EXPECT_EQ(EFCreateError("./a//../y.bmp", EACCES).message(),
            "Cannot create file \"" + folder + "/a/../y.bmp\". Permission denied");
  EXPECT_EQ(EFOpenError("/tmp/z.ico", ENOENT).message(),
            "Cannot open file \"/tmp/z.ico\". No such file or directory");
}

}  // namespace
}  // namespace tarvello
