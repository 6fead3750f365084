// `cmake --install` into a fresh prefix: every file where the freedesktop conventions look
// for it, each one well-formed, and the validators of the desktop content satisfied.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "DistSupport.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

const std::string kAppId = TARVELLO_APP_ID;
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

std::string desktopFile() { return "share/applications/" + kAppId + ".desktop"; }
std::string metainfoFile() { return "share/metainfo/" + kAppId + ".metainfo.xml"; }
std::string iconFile(int size) {
  const std::string side = std::to_string(size);
  return "share/icons/hicolor/" + side + "x" + side + "/apps/" + kAppId + ".png";
}

// One install per test program, shared by the tests that only read what it left.
class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<test::TempDir>();
    install_ = test::runCommand(
        {TARVELLO_CMAKE, "--install", TARVELLO_BINARY_DIR, "--prefix", prefix_->path().string()});
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.output; }

  static fs::path installed(const std::string& relative) { return prefix_->path() / relative; }

  static std::unique_ptr<test::TempDir> prefix_;
  static test::CommandResult install_;
};

std::unique_ptr<test::TempDir> InstalledTree::prefix_;
test::CommandResult InstalledTree::install_;

TEST_F(InstalledTree, EveryFileLandsWhereTheDesktopLooksAndNothingElse) {
  std::set<std::string> expected = {"bin/tarvello-convert",
                                    "bin/tarvello-icon",
                                    desktopFile(),
                                    metainfoFile(),
                                    "share/man/man1/tarvello-convert.1.gz",
                                    "share/man/man1/tarvello-icon.1.gz"};
  // The window program is only built when the Qt part is.
  if (TARVELLO_WITH_GUI) expected.insert("bin/tarvello");
  for (int size : kIconSizes) expected.insert(iconFile(size));
  EXPECT_EQ(test::filesUnder(prefix_->path()), expected);

  for (const char* program : {"bin/tarvello-convert", "bin/tarvello-icon", "bin/tarvello"}) {
    if (!fs::exists(installed(program))) continue;
    EXPECT_NE(fs::status(installed(program)).permissions() & fs::perms::owner_exec, fs::perms::none)
        << program;
  }
}

TEST_F(InstalledTree, IconsAreTransparentPngsOfTheirFolderSize) {
  for (int size : kIconSizes) {
    SCOPED_TRACE(iconFile(size));
    test::PngPixels icon = test::readPng(installed(iconFile(size)));
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    auto alpha = [&](int x, int y) {
      return icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3];
    };
    // A square full to its corners would look like a tile pasted onto the desktop; the
    // shadow may reach the bottom-right corner at the smallest sizes.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(size - 1, 0), 0);
    EXPECT_EQ(alpha(0, size - 1), 0);
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
  }
}

// The keys of the [Desktop Entry] group; repeated keys would keep the last.
std::map<std::string, std::string> desktopEntry(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool inEntry = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
    } else if (std::size_t equals = line.find('='); inEntry && equals != std::string::npos) {
      keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return keys;
}

std::set<std::string> listValue(const std::string& value) {
  std::set<std::string> items;
  std::istringstream parts(value);
  std::string item;
  while (std::getline(parts, item, ';')) {
    if (!item.empty()) items.insert(item);
  }
  return items;
}

TEST_F(InstalledTree, DesktopEntryStartsTheWindowForBitmapsAndIcons) {
  std::map<std::string, std::string> entry = desktopEntry(test::readText(installed(desktopFile())));
  EXPECT_EQ(entry["Type"], "Application");
  EXPECT_EQ(entry["Name"], "Tarvello");
  EXPECT_FALSE(entry["Comment"].empty());
  // The program reads no command line, so the entry hands it no file.
  EXPECT_EQ(entry["Exec"], "tarvello");
  EXPECT_EQ(entry["Icon"], kAppId);
  EXPECT_EQ(entry["Terminal"], "false");
  std::set<std::string> categories = listValue(entry["Categories"]);
  EXPECT_TRUE(categories.count("Graphics") && categories.count("Utility")) << entry["Categories"];
  EXPECT_EQ(listValue(entry["MimeType"]),
            (std::set<std::string>{"image/bmp", "image/x-bmp", "image/vnd.microsoft.icon",
                                   "image/x-icon"}));
}

std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

TEST_F(InstalledTree, MetadataNamesTheEntryAndThisVersion) {
  const std::string metainfo = test::readText(installed(metainfoFile()));
  EXPECT_EQ(firstMatch(metainfo, "<id>([^<]*)</id>"), kAppId);
  EXPECT_EQ(firstMatch(metainfo, "<launchable type=\"desktop-id\">([^<]*)</launchable>"),
            kAppId + ".desktop");
  // The newest release comes first and is the one being installed.
  EXPECT_EQ(firstMatch(metainfo, "<release version=\"([^\"]*)\""), TARVELLO_VERSION);
  const std::string manual = *test::gunzip(installed("share/man/man1/tarvello-convert.1.gz"));
  EXPECT_EQ(firstMatch(manual, "\\.TH [^\\n]*\"Tarvello ([^\"]*)\""), TARVELLO_VERSION);
}

// A validator that is missing skips its test: scripts/setup installs both.
struct Validator {
  const char* label;
  const char* name;
  const char* package;
  std::vector<std::string> arguments;
  std::string (*file)();
};

void PrintTo(const Validator& validator, std::ostream* out) { *out << validator.name; }

class ValidatorTest : public InstalledTree, public ::testing::WithParamInterface<Validator> {};

TEST_P(ValidatorTest, AcceptsTheInstalledFile) {
  const Validator& validator = GetParam();
  std::optional<fs::path> program = test::findProgram(validator.name);
  if (!program) {
    FAIL() << validator.name << " is not installed (scripts/setup installs " << validator.package
           << ")";
  }
  std::vector<std::string> command = {program->string()};
  command.insert(command.end(), validator.arguments.begin(), validator.arguments.end());
  command.push_back(installed(validator.file()).string());
  test::CommandResult result = test::runCommand(command);
  EXPECT_EQ(result.status, 0) << result.output;
  // Hints and pedantic notes pass; a warning is a defect of the file even where the
  // validator's exit status lets it through.
  EXPECT_EQ(result.output.find("warning:"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Dist, ValidatorTest,
    ::testing::Values(
        Validator{"DesktopEntry", "desktop-file-validate", "desktop-file-utils", {}, desktopFile},
        Validator{"Metainfo", "appstreamcli", "appstream", {"validate", "--no-net"}, metainfoFile}),
    [](const ::testing::TestParamInfo<Validator>& param) {
      return std::string(param.param.label);
    });

// A manual page, the usage text whose options it must describe, and the section that
// describes them.
struct ManualPage {
  const char* label;
  const char* page;
  std::vector<std::string> help;  // the installed program and its arguments
  const char* section;
};

void PrintTo(const ManualPage& page, std::ostream* out) { *out << page.page; }

class ManualPageTest : public InstalledTree, public ::testing::WithParamInterface<ManualPage> {};

TEST_P(ManualPageTest, FormatsCleanlyAndCoversEveryOption) {
  const ManualPage& page = GetParam();
  const std::string source = (fs::path(TARVELLO_SOURCE_DIR) / "dist" / page.page).string();
  const std::string manual =
      *test::gunzip(installed(std::string("share/man/man1/") + page.page + ".gz"));
  EXPECT_EQ(manual, test::readText(source));
  EXPECT_EQ(firstMatch(manual, "\\.TH [^\\n]*\"Tarvello ([^\"]*)\""), TARVELLO_VERSION);

  // Every option that the usage text offers is described in its section, by its own name
  // and not only as the start of a longer one.
  const std::size_t from = manual.find(std::string(".SH ") + page.section);
  ASSERT_NE(from, std::string::npos);
  const std::string options = manual.substr(from, manual.find(".SH", from + 1) - from);
  auto describes = [&](const std::string& name) {
    const std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
    for (std::size_t at = options.find(escaped); at != std::string::npos;
         at = options.find(escaped, at + 1)) {
      const char next = at + escaped.size() < options.size() ? options[at + escaped.size()] : ' ';
      if (!std::isalnum(static_cast<unsigned char>(next)) && next != '\\') return true;
    }
    return false;
  };
  std::vector<std::string> command = {installed(page.help.front()).string()};
  command.insert(command.end(), page.help.begin() + 1, page.help.end());
  test::CommandResult help = test::runCommand(command);
  ASSERT_EQ(help.status, 0) << help.output;
  const std::regex option("--[a-z][a-z-]*");
  std::set<std::string> offered(
      std::sregex_token_iterator(help.output.begin(), help.output.end(), option),
      std::sregex_token_iterator());
  ASSERT_FALSE(offered.empty()) << help.output;
  for (const std::string& name : offered) EXPECT_TRUE(describes(name)) << name;

  std::optional<fs::path> groff = test::findProgram("groff");
  if (!groff) FAIL() << "groff is not installed (scripts/setup installs groff-base)";
  test::CommandResult formatted =
      test::runCommand({groff->string(), "-man", "-Tutf8", "-ww", "-z", source});
  EXPECT_EQ(formatted.status, 0) << formatted.output;
  EXPECT_EQ(formatted.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Dist, ManualPageTest,
    ::testing::Values(
        ManualPage{"Convert", "tarvello-convert.1", {"bin/tarvello-convert", "--help"}, "OPTIONS"},
        ManualPage{"IconMake", "tarvello-icon.1", {"bin/tarvello-icon", "make", "--help"}, "MAKE"}),
    [](const ::testing::TestParamInfo<ManualPage>& param) {
      return std::string(param.param.label);
    });

// `cmake --install --strip` leaves no symbol table and no debugging data in the programs.
TEST(StrippedInstall, ProgramsCarryNoSymbolsOrDebuggingData) {
  test::TempDir plain;
  test::TempDir stripped;
  for (const test::TempDir* prefix : {&plain, &stripped}) {
    std::vector<std::string> command = {TARVELLO_CMAKE, "--install", TARVELLO_BINARY_DIR,
                                        "--prefix", prefix->path().string()};
    if (prefix == &stripped) command.push_back("--strip");
    test::CommandResult install = test::runCommand(command);
    ASSERT_EQ(install.status, 0) << install.output;
  }
  for (const char* program : {"bin/tarvello-convert", "bin/tarvello-icon", "bin/tarvello"}) {
    if (!fs::exists(plain.path() / program)) continue;
    SCOPED_TRACE(program);
    auto before = test::elfSectionNames(plain.path() / program);
    auto after = test::elfSectionNames(stripped.path() / program);
    if (!before) GTEST_SKIP() << "the programs are not 64-bit little-endian ELF files";
    ASSERT_TRUE(after);
    // Without --strip the symbols stay, which shows the check can see them.
    EXPECT_TRUE(before->count(".symtab"));
    EXPECT_FALSE(after->count(".symtab"));
    for (const std::string& section : *after) {
      EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    }
  }
}

}  // namespace
}  // namespace tarvello
