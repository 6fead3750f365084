// Every public icon and cursor file through list, check and extract: each outcome pinned,
// and every extracted image against what Pillow and ImageMagick decode and the reference
// renderings kept beside the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/InspectCommands.h"
#include "codecs/png/Png.h"
#include "graphics/Display.h"
#include "support/Peers.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// The icon and cursor files of the public test files, relative to their folder, in order.
std::vector<std::string> publicIcons() {
  std::vector<std::string> icons;
  // The directory walk is recursive, and kindFromName judges each regular file by its path string
  // alone; files it gives no kind are left out, so a file's contents never decide whether it is
  // swept.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(test::corpusDir())) {
    if (!entry.is_regular_file()) continue;
    const std::optional<IconKind> kind = kindFromName(entry.path().string());
    if (kind) icons.push_back(fs::relative(entry.path(), test::corpusDir()).string());
  }
  // The directory iteration order is unspecified, so sorting keeps the transcript in the same
  // order as the pinned file on every filesystem.
  std::sort(icons.begin(), icons.end());
  return icons;
}

// Each search resumes just past the inserted text, so a `to` that contains `from` is not replaced
// again: replacing "a" with "aa" in "ab" gives "aab" and stops.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// One image extract reported writing: the directory index of its entry and the path exactly as
// printed.
struct Extracted {
  std::size_t index;
  std::string path;
};

// The files extract wrote, from its lines; the index is the second field from the end of
// NAME_INDEX_WxH_BPP.png.
std::vector<Extracted> extractedFiles(const std::string& lines) {
  std::vector<Extracted> files;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const std::string stem = fs::path(line).stem().string();
    // Underscores are counted from the right, so a NAME with underscores of its own still works:
    // for "my_icon_3_16x16_32", `end` lands on the underscore before "16x16", `begin` just after
    // the one before "3", and the index is 3.
    std::size_t end = stem.rfind('_');
    end = stem.rfind('_', end - 1);
    const std::size_t begin = stem.rfind('_', end - 1) + 1;
    files.push_back(Extracted{std::stoul(stem.substr(begin, end - begin)), line});
  }
  return files;
}

// Runs list, list --json, check and extract on every public file and compares one transcript of
// statuses, check output and errors with the pinned text.
TEST(IconSweep, EveryPublicIconGivesItsPinnedOutcome) {
  ScopedDisplay display(Display{});
  const std::vector<std::string> icons = publicIcons();
  // A missing or partial corpus fails here with a count, rather than later with a long difference.
  ASSERT_GE(icons.size(), 140u);
  std::string actual;
  for (const std::string& relative : icons) {
    const std::string path = (test::corpusDir() / relative).string();
    // A fresh folder for each file keeps one icon's extracted images from meeting another's names.
    test::TempDir out;
    std::ostringstream listOut, jsonOut, checkOut, extractOut, err;
    const int list = icontool::listFile(path, false, limits::Limits::inForce(), listOut, err);
    const int json = icontool::listFile(path, true, limits::Limits::inForce(), jsonOut, err);
    const int check = icontool::checkFile(path, false, limits::Limits::inForce(), checkOut, err);
    icontool::ExtractOptions options;
    options.directory = out.path().string();
    const int extract =
        icontool::extractFile(path, options, limits::Limits::inForce(), extractOut, err);
    // Only the statuses of the two listings are compared; their output is not pinned.
    EXPECT_EQ(list, json) << relative;
    actual += "== " + relative + ": list " + std::to_string(list) + ", check " +
              std::to_string(check) + ", extract " + std::to_string(extract) + " (" +
              std::to_string(extractedFiles(extractOut.str()).size()) + " written)\n";
    // `err` gathers the messages of all four runs in the order they ran; the absolute path becomes
    // the relative one so the pinned text does not depend on where the corpus lives.
    actual += replaceAll(checkOut.str() + err.str(), path, relative);
  }
  const std::string pinned = [] {
    // Read in binary so line endings compare byte for byte; a missing file throws and fails the
    // test with that message.
    std::ifstream in(TARVELLO_SOURCE_DIR "/tests/cli/icon-sweep.txt", std::ios::binary);
    if (!in) throw std::runtime_error("tests/cli/icon-sweep.txt is missing");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  if (actual != pinned) {
    // The whole outcome goes to the build folder so it can be inspected or copied over the pinned
    // file.
    const std::string written = TARVELLO_BINARY_DIR "/tests/icon-sweep.actual.txt";
    std::ofstream(written, std::ios::binary) << actual;
    std::istringstream a(actual), p(pinned);
    std::string lineA, lineP;
    // Stops at the first pair of lines that differ, or when either text runs out.
    while (std::getline(a, lineA) && std::getline(p, lineP) && lineA == lineP) {
    }
    FAIL() << "the sweep differs from tests/cli/icon-sweep.txt; first difference:\n  pinned: "
           << lineP << "\n  now:    " << lineA << "\nwhole outcome in " << written;
  }
}

// Every image of an icon file as Pillow decodes it, in directory order: Pillow sorts its
// entries by size and depth, so each is found again by its offset. An image Pillow cannot
// decode comes back with no pixels.
std::vector<test::PeerPicture> pillowByDirectory(const std::string& path) {
  // Cursors (type 2) are relabelled as icons (type 1) for Pillow's reader. The dump is the
  // directory's count, then for each directory entry its size and RGBA bytes, or "0 0" when no
  // Pillow entry has that offset or it fails to decode. A file Pillow cannot open at all gives a
  // count of 0.
  static const char* kScript = R"(
import io, struct, sys
from PIL import IcoImagePlugin
data = bytearray(open(sys.argv[1], 'rb').read())
if data[2:4] == b'\x02\x00':
    data[2:4] = b'\x01\x00'
count = struct.unpack_from('<H', data, 4)[0]
out = open(sys.argv[2], 'wb')
try:
    ico = IcoImagePlugin.IcoFile(io.BytesIO(bytes(data)))
except Exception:
    out.write(b'0\n')
    sys.exit(0)
out.write(b'%d\n' % count)
for i in range(count):
    offset = struct.unpack_from('<I', data, 6 + 16 * i + 12)[0]
    frame = None
    for j, entry in enumerate(ico.entry):
        if entry['offset'] == offset:
            try:
                frame = ico.frame(j).convert('RGBA')
            except Exception:
                pass
            break
    if frame is None:
        out.write(b'0 0\n')
    else:
        out.write(b'%d %d\n' % frame.size)
        out.write(frame.tobytes())
)";
  test::TempDir dir;
  const std::string dump = dir.file("dump");
  const test::CommandResult result =
      test::runCommand({"/usr/bin/python3", "-c", kScript, path, dump});
  // A nonzero status means the script itself failed, since every decoding failure inside it is
  // caught.
  if (result.status != 0) throw std::runtime_error("Pillow did not run: " + result.output);
  std::ifstream in(dump, std::ios::binary);
  std::size_t count = 0;
  in >> count;
  // Consumes the newline after the number so the following read starts at the first pixel byte;
  // the same holds after each size line.
  in.get();
  std::vector<test::PeerPicture> pictures(count);
  for (test::PeerPicture& picture : pictures) {
    in >> picture.width >> picture.height;
    in.get();
    // A "0 0" entry resizes to nothing and reads no bytes, leaving an empty picture.
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    in.read(reinterpret_cast<char*>(picture.rgba.data()),
            static_cast<std::streamsize>(picture.rgba.size()));
  }
  // A short read anywhere sets the stream's failbit, which persists, so one check after the loop
  // covers every entry.
  if (!in) throw std::runtime_error("Pillow's output is cut short for " + path);
  return pictures;
}

bool samePixel(const std::uint8_t* a, const std::uint8_t* b) {
  // Two fully transparent pixels count as equal whatever their colour bytes; otherwise all four
  // bytes must match.
  return (a[3] == 0 && b[3] == 0) || std::equal(a, a + 4, b);
}

// The pixels where `ours` differs from `theirs`, counted only where `agreed` says so.
template <typename Agreed>
std::size_t differences(const RgbaImage& ours, const std::vector<std::uint8_t>& theirs,
                        Agreed agreed) {
  std::size_t count = 0;
  // `i` is a byte offset stepping one pixel at a time; `theirs` must hold at least as many bytes
  // as `ours`, which callers ensure by comparing sizes first.
  for (std::size_t i = 0; i < ours.rgba.size(); i += 4) {
    if (agreed(i) && !samePixel(&ours.rgba[i], &theirs[i])) ++count;
  }
  return count;
}

// The reference rendering kept beside a public icon, when there is one.
std::optional<fs::path> referenceOf(const std::string& relative) {
  const fs::path icon = test::corpusDir() / relative;
  fs::path candidate = icon;
  candidate.replace_extension(".png");
  if (relative.rfind("ico/mozilla/", 0) == 0 && fs::exists(candidate)) return candidate;
  // For "ico/image-rs/images/x.ico" this gives "ico/image-rs/reference/x.ico.png", two folders up
  // from the icon.
  candidate = icon.parent_path().parent_path() / "reference" / (icon.filename().string() + ".png");
  if (relative.rfind("ico/image-rs/", 0) == 0 && fs::exists(candidate)) return candidate;
  return std::nullopt;
}

// Files where Pillow and ImageMagick agree with each other and not with the file: there the
// peers' pixels are not the measure.
struct PeersMisread {
  const char* icon;
  const char* why;
};
// Only the comparison with the peers skips these files; their reference renderings are still
// checked.
constexpr PeersMisread kPeersMisread[] = {
    {"ico/image-rs/pr-branches/images/bmp_0rgb_with_and_mask.ico",
     "32-bit pixels whose fourth byte is 0 throughout carry no alpha, and the AND mask is their "
     "transparency, as the reference rendering beside the file shows; both peers take the zeros "
     "as alpha and show nothing"},
    {"ico/image-rs/images/bmp_v5_with_icc.ico",
     "both peers read the AND mask from the last bytes the directory gives the image, which here "
     "hold the header's colour profile; the mask follows the colour rows"},
};

TEST(IconSweep, ExtractedImagesMatchPeersWhereTheyAgreeAndTheReferences) {
  ScopedDisplay display(Display{});
  // The readers must be there: a file they both decode proves it.
  const std::string known = test::corpusFile("ico/mozilla/ico-bmp-32bpp/ico-size-16x16-32bpp.ico");
  // ImageMagick's failures are caught below, so without this check a missing reader would leave
  // every file silently uncompared.
  ASSERT_EQ(pillowByDirectory(known).at(0).width, 16);
  ASSERT_EQ(test::imageMagickPicture(known, 0).width, 16);

  std::size_t compared = 0;
  std::size_t referenced = 0;
  for (const std::string& relative : publicIcons()) {
    SCOPED_TRACE(relative);
    const std::string path = (test::corpusDir() / relative).string();
    test::TempDir out;
    std::ostringstream lines, err;
    icontool::ExtractOptions options;
    options.directory = out.path().string();
    icontool::extractFile(path, options, limits::Limits::inForce(), lines, err);
    const std::vector<Extracted> files = extractedFiles(lines.str());
    if (files.empty()) continue;
    const bool misread = std::any_of(std::begin(kPeersMisread), std::end(kPeersMisread),
                                     [&](const PeersMisread& m) { return relative == m.icon; });
    const std::vector<test::PeerPicture> pillow = pillowByDirectory(path);
    const std::optional<fs::path> reference = referenceOf(relative);
    bool referenceMatched = false;
    bool referenceSized = false;
    for (const Extracted& file : files) {
      const std::vector<std::uint8_t> png = test::readFile(file.path);
      const RgbaImage ours = decodePng(png, png.size(), limits::Limits::inForce());
      std::optional<test::PeerPicture> magick;
      try {
        // A refusal leaves `magick` empty, and the peer comparison for this entry is skipped.
        magick = test::imageMagickPicture(path, static_cast<int>(file.index));
      } catch (const std::runtime_error&) {
        // ImageMagick refuses some damaged files; Pillow then speaks alone.
      }
      // Pillow's list is empty when it could not open the file, so the index may fall outside it.
      const test::PeerPicture* pil = file.index < pillow.size() ? &pillow[file.index] : nullptr;
      auto fits = [&](const test::PeerPicture* p) {
        return p && p->width == ours.width && p->height == ours.height;
      };
      // Pixels are counted only where Pillow and ImageMagick agree with each other, so a
      // disagreement between the peers is never held against our output.
      if (!misread && fits(pil) && magick && fits(&*magick)) {
        ++compared;
        EXPECT_EQ(
            differences(ours, pil->rgba,
                        [&](std::size_t i) { return samePixel(&pil->rgba[i], &magick->rgba[i]); }),
            0u)
            << "entry " << file.index;
      }
      if (reference) {
        const std::vector<std::uint8_t> bytes = test::readFile(reference->string());
        const RgbaImage expected = decodePng(bytes, bytes.size(), limits::Limits::inForce());
        // Entries of other sizes are ignored; the file passes when any entry of the reference's
        // size matches it exactly.
        if (expected.width == ours.width && expected.height == ours.height) {
          referenceSized = true;
          referenceMatched = referenceMatched || differences(ours, expected.rgba,
                                                             [](std::size_t) { return true; }) == 0;
        }
      }
    }
    if (referenceSized) {
      ++referenced;
      EXPECT_TRUE(referenceMatched) << "no entry matches " << reference->string();
    }
  }
  // These minimums catch a change that quietly skips comparisons, such as peers refusing every
  // file.
  EXPECT_GE(compared, 140u);
  EXPECT_GE(referenced, 100u);
}

}  // namespace
}  // namespace tarvello
