/*
 * Describes a macOS icon file for the list, check and extract commands, working from the
 * inspection that inspectIcns returns. listIcns writes a summary line and one line per element,
 * writeIcnsJsonBody writes the same facts as the tail of a JSON object, and checkIcns prints the
 * findings and turns them into an exit status. Each of the three inspects the file afresh, so they
 * share no state and can be called in any order.
 */
#include "cli/IcnsInspect.h"

#include <ostream>

#include "base/Messages.h"
#include "cli/IconTool.h"
#include "codecs/icns/Icns.h"
#include "icontool/IcnsCheck.h"

namespace tarvello::icontool {

namespace {

// Gives the pixel side, and for a double-scale element the point size as well: side 32 at scale 2
// reads "32x32 (16x16@2x)".
std::string sideLabel(const IcnsType& type) {
  std::string label = std::to_string(type.side) + "x" + std::to_string(type.side);
  if (type.scale == 2) {
    const int points = type.side / 2;
    label += " (" + std::to_string(points) + "x" + std::to_string(points) + "@2x)";
  }
  return label;
}

// The format a person reads: what the data is, or what the element is when no image.
std::string kindText(const IcnsEntryFacts& facts) {
  // The checks run in this order so that type is known to be present before its storage is read,
  // and a table of contents is named as such whatever its storage says.
  if (!facts.type) return "unknown type";
  if (facts.element.code == kIcnsToc) return "table of contents";
  if (facts.type->storage == IcnsStorage::Other) return "no image";
  return facts.format;
}

// A code for a JSON string: printable ASCII already, with its quote and backslash escaped.
std::string jsonCode(std::uint32_t code) {
  std::string text;
  for (const char c : icnsCodeText(code)) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text;
}

}  // namespace

int listIcns(const std::string& path, std::span<const std::uint8_t> file,
             const limits::Limits& caps, std::ostream& out) {
  const IcnsInspection inspection = inspectIcns(file, caps);
  const std::size_t count = inspection.entries.size();
  std::string summary =
      "macOS icon, " + std::to_string(count) + (count == 1 ? " element" : " elements");
  if (!inspection.layout.breaks.empty()) summary += " before its lengths stop adding up";
  out << reportLine(path, "") << summary << '\n';
  for (const IcnsEntryFacts& facts : inspection.entries) {
    out << "  " << facts.index << ": '" << icnsCodeText(facts.element.code) << "'";
    if (facts.type && facts.type->side > 0) out << ' ' << sideLabel(*facts.type);
    out << ", " << kindText(facts);
    // The decoded PNG's size is shown only when it differs from the side its type gives; a 64x64
    // picture in a type of side 32 adds " of 64x64".
    if (facts.format == "PNG" && facts.imageSize &&
        (facts.imageSize->width != facts.type->side || facts.imageSize->height != facts.type->side)) {
      out << " of " << facts.imageSize->width << 'x' << facts.imageSize->height;
    }
    // Both numbers leave out the element's header: the byte count is the data alone, and the
    // offset is where that data starts.
    out << ", " << facts.element.length - kIcnsHeaderSize << " bytes at offset "
        << facts.element.offset + kIcnsHeaderSize << '\n';
  }
  // Listing returns 0 once the file has been inspected; the findings reach the exit status only
  // through checkIcns.
  return 0;
}

void writeIcnsJsonBody(std::span<const std::uint8_t> file, const limits::Limits& caps,
                       std::ostream& out) {
  const IcnsInspection inspection = inspectIcns(file, caps);
  out << "\"type\": \"macOS icon\", \"count\": " << inspection.entries.size()
      << ", \"entries\": [";
  for (std::size_t i = 0; i < inspection.entries.size(); ++i) {
    const IcnsEntryFacts& facts = inspection.entries[i];
    out << (i == 0 ? "\n  " : ",\n  ") << "{\"index\": " << facts.index << ", \"code\": \""
        << jsonCode(facts.element.code) << "\", \"side\": ";
    if (facts.type && facts.type->side > 0) {
      out << facts.type->side << ", \"scale\": " << facts.type->scale;
    } else {
      out << "null, \"scale\": null";
    }
    out << ", \"image\": ";
    if (facts.imageSize) {
      out << "{\"width\": " << facts.imageSize->width << ", \"height\": " << facts.imageSize->height
          << '}';
    } else {
      out << "null";
    }
    out << ", \"format\": \"" << kindText(facts) << "\", \"bytes\": "
        << facts.element.length - kIcnsHeaderSize
        << ", \"offset\": " << facts.element.offset + kIcnsHeaderSize << '}';
  }
  // An empty list closes as "[]}" on the same line; otherwise the closing bracket goes on a line
  // of its own after the last entry.
  out << (inspection.entries.empty() ? "]}" : "\n]}");
}

int checkIcns(const std::string& path, std::span<const std::uint8_t> file, bool strict,
              const limits::Limits& caps, std::ostream& out) {
  const IcnsInspection inspection = inspectIcns(file, caps);
  for (const IcnsFinding& finding : inspection.findings) {
    const char* severity = finding.severity == Severity::Error ? "error: " : "warning: ";
    out << reportLine(path, severity + finding.message) << '\n';
  }
  // An error always fails the file; a warning fails it only when strict is set.
  return inspection.hasErrors() || (strict && inspection.hasWarnings()) ? 1 : 0;
}

std::string icnsExtractName(const std::string& stem, std::size_t index, ImageSize size,
                            bool bitmap) {
  // Bits per pixel are always written as 32: stem "app", index 3 and size 64x64 give
  // "app_3_64x64_32.png".
  return stem + "_" + std::to_string(index) + "_" + std::to_string(size.width) + "x" +
         std::to_string(size.height) + "_32" + (bitmap ? ".bmp" : ".png");
}

}  // namespace tarvello::icontool
