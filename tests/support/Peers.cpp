/*
 * Runs outside readers on a file and returns what they decoded as 8-bit RGBA pictures. The Pillow
 * readers run an inline script that writes a dump into a temporary folder: a count line, then for
 * each picture a "width height" line and its pixel bytes. readDump parses that dump. For
 * ImageMagick, identify gives the size and convert gives raw RGBA pixels. A failed run, short
 * output or missing tool throws rather than yielding a result.
 */
#include "support/Peers.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/TestFiles.h"

namespace tarvello::test {

namespace {

// Debian's Python carries Pillow (python3-pil); another Python on PATH may not.
constexpr const char* kPython = "/usr/bin/python3";

// Writes every image of the icon file argv[1] to argv[2]: a count line, then for each
// image a "width height" line and its RGBA bytes.
constexpr const char* kPillowIconScript = R"(
import io, struct, sys
from PIL import IcoImagePlugin
data = bytearray(open(sys.argv[1], 'rb').read())
if data[2:4] == b'\x02\x00':
    data[2:4] = b'\x01\x00'
ico = IcoImagePlugin.IcoFile(io.BytesIO(bytes(data)))
# Pillow keeps the entries sorted by size and depth; the directory's own order is found
# again through each entry's offset.
count = struct.unpack_from('<H', data, 4)[0]
offsets = [struct.unpack_from('<I', data, 6 + 16 * i + 12)[0] for i in range(count)]
order = [[j for j, e in enumerate(ico.entry) if e['offset'] == o][0] for o in offsets]
with open(sys.argv[2], 'wb') as out:
    out.write(b'%d\n' % len(order))
    for i in order:
        im = ico.frame(i).convert('RGBA')
        out.write(b'%d %d\n' % im.size)
        out.write(im.tobytes())
)";

// Writes the same dump format as the icon script, with a count of one, so readDump serves both.
constexpr const char* kPillowPictureScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
im = im.convert('RGBA')
with open(sys.argv[2], 'wb') as out:
    out.write(b'1\n%d %d\n' % im.size)
    out.write(im.tobytes())
)";

std::vector<PeerPicture> readDump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("the reader wrote nothing to " + path);
  std::size_t count = 0;
  in >> count;
  // Skips the newline after the count. The get after each size likewise skips the newline before
  // that picture's pixel bytes.
  in.get();
  // If the count cannot be read, count stays 0 and the result is empty.
  std::vector<PeerPicture> pictures(count);
  for (PeerPicture& picture : pictures) {
    in >> picture.width >> picture.height;
    in.get();
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    in.read(reinterpret_cast<char*>(picture.rgba.data()),
            static_cast<std::streamsize>(picture.rgba.size()));
    // Checked after each picture, so a dump that ends early throws instead of leaving zeroed
    // pixels.
    if (!in) throw std::runtime_error("the reader's output is cut short: " + path);
  }
  return pictures;
}

std::vector<PeerPicture> runPillow(const char* script, const std::string& path) {
  TempDir dir;
  const std::string dump = dir.file("dump");
  CommandResult result = runCommand({kPython, "-c", script, path, dump});
  if (result.status != 0) {
    throw std::runtime_error("Pillow could not read " + path + ": " + result.output);
  }
  // The dump is read before TempDir's destructor removes the folder that holds it.
  return readDump(dump);
}

}  // namespace

std::vector<PeerPicture> pillowIconEntries(const std::string& path) {
  return runPillow(kPillowIconScript, path);
}

PeerPicture pillowPicture(const std::string& path) {
  // at(0) throws if the dump listed no picture.
  return runPillow(kPillowPictureScript, path).at(0);
}

PeerPicture imageMagickPicture(const std::string& path, int index) {
  // The "[index]" suffix makes ImageMagick read only that image of the file.
  const std::string frame = path + "[" + std::to_string(index) + "]";
  CommandResult size = runCommand({"identify", "-format", "%w %h", frame});
  PeerPicture picture;
  std::istringstream words(size.output);
  // Output includes standard error, so anything printed before the size also makes the parse fail.
  if (size.status != 0 || !(words >> picture.width >> picture.height)) {
    throw std::runtime_error("ImageMagick could not read " + frame + ": " + size.output);
  }
  TempDir dir;
  const std::string raw = dir.file("pixels.rgba");
  CommandResult pixels = runCommand({"convert", frame, "-depth", "8", "RGBA:" + raw});
  if (pixels.status != 0) {
    throw std::runtime_error("ImageMagick could not decode " + frame + ": " + pixels.output);
  }
  picture.rgba = readFile(raw);
  // convert's RGBA output must hold exactly width times height times four bytes.
  if (picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
    throw std::runtime_error("ImageMagick's pixels do not fill " + frame);
  }
  return picture;
}

CommandResult icotoolList(const std::string& path) {
  // Checks PATH first, so a missing icotool throws instead of returning a failed status that would
  // look like a rejected file.
  if (!findProgram("icotool")) throw std::runtime_error("icotool is not installed");
  return runCommand({"icotool", "-l", path});
}

}  // namespace tarvello::test
