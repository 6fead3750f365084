/*
 * Checks a macOS icon file and lists what is wrong with it as error and warning findings, without
 * stopping at the first. inspectIcns reads the element layout and builds one IcnsEntryFacts per
 * element. It then checks the table of contents, repeated types, mask sizes and pairing, and,
 * through checkImage, each image by decoding it under a pixel budget shared across the file.
 * resolveIcnsChoice then picks one image entry from those facts by index, by exact size, or by
 * largest or smallest area.
 */
#include "icontool/IcnsCheck.h"

#include <algorithm>

#include "base/Errors.h"
#include "codecs/icns/Icns.h"
#include "codecs/png/Png.h"

namespace tarvello {

namespace {

std::string named(const IcnsEntryFacts& facts) {
  return "element " + std::to_string(facts.index) + " '" + icnsCodeText(facts.element.code) + "'";
}

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string sideText(int side) { return sizeText(side, side); }

// The returned texts act as the format's identity: factsOf and checkImage compare against "PNG",
// "JPEG 2000" and "unknown data", so renaming one skips its checks. A known type with storage
// Other gives an empty text.
const char* formatOf(const IcnsType& type, std::span<const std::uint8_t> data) {
  switch (type.storage) {
    case IcnsStorage::Rgb24: return "RLE";
    case IcnsStorage::Mask8: return "mask";
    case IcnsStorage::Indexed: return "indexed";
    case IcnsStorage::Other: return "";
    case IcnsStorage::Picture: break;
  }
  switch (icnsPictureFormat(data)) {
    case IcnsPictureFormat::Png: return "PNG";
    case IcnsPictureFormat::Jpeg2000: return "JPEG 2000";
    case IcnsPictureFormat::Argb: return "ARGB";
    case IcnsPictureFormat::Unknown: break;
  }
  return "unknown data";
}

IcnsEntryFacts factsOf(std::span<const std::uint8_t> file, std::size_t index,
                       const IcnsElement& element) {
  // An element of unknown type keeps no format and no size, and inspectIcns skips its checks past
  // the repeat warning.
  IcnsEntryFacts facts{index, element, icnsType(element.code), "", std::nullopt};
  if (!facts.type) return facts;
  const std::span<const std::uint8_t> data = element.data(file);
  facts.format = formatOf(*facts.type, data);
  if (facts.format == "PNG") {
    if (const std::optional<PngHeader> header = readPngHeader(data)) {
      // Each side is clamped to 2^30 before the cast, so any 32-bit side from the header fits an
      // int. A PNG whose header does not read gets no size.
      facts.imageSize = ImageSize{static_cast<int>(std::min<std::uint32_t>(header->width, 1u << 30)),
                                  static_cast<int>(std::min<std::uint32_t>(header->height, 1u << 30))};
    }
  } else if (facts.type->side > 0 && facts.type->storage != IcnsStorage::Other) {
    // Formats other than PNG take their size from the type, not from the data.
    facts.imageSize = ImageSize{facts.type->side, facts.type->side};
  }
  return facts;
}

// Whether the table of contents lists exactly the elements after it, in order.
void checkToc(std::span<const std::uint8_t> file, const IcnsInspection& inspection,
              std::vector<IcnsFinding>& findings) {
  const std::vector<IcnsEntryFacts>& entries = inspection.entries;
  const auto toc = std::find_if(entries.begin(), entries.end(), [](const IcnsEntryFacts& f) {
    return f.element.code == kIcnsToc;
  });
  // Only the first TOC element is checked, and a file without one has nothing to compare.
  if (toc == entries.end()) return;
  if (toc != entries.begin()) {
    findings.push_back({Severity::Warning, named(*toc) + " is not the first element"});
  }
  const std::span<const std::uint8_t> data = toc->element.data(file);
  if (data.size() % 8 != 0) {
    findings.push_back({Severity::Error, named(*toc) + " holds " + std::to_string(data.size()) +
                                             " bytes, not a whole number of 8-byte entries"});
    return;
  }
  // Each entry is 8 bytes, a code then a length, and is matched against the elements after the TOC
  // only. Example: 24 bytes list 3; with 2 elements after, both pairs are compared and the count
  // then fails.
  const std::size_t listed = data.size() / 8;
  const std::size_t after = static_cast<std::size_t>(entries.end() - toc) - 1;
  for (std::size_t i = 0; i < std::min(listed, after); ++i) {
    const std::uint32_t code = icnsNumber(data.data() + 8 * i);
    const std::uint32_t length = icnsNumber(data.data() + 8 * i + 4);
    const IcnsElement& actual = toc[static_cast<std::ptrdiff_t>(i) + 1].element;
    if (code != actual.code || length != actual.length) {
      findings.push_back({Severity::Error, named(*toc) + " lists '" + icnsCodeText(code) + "' of " +
                                               std::to_string(length) + " bytes where the file holds '" +
                                               icnsCodeText(actual.code) + "' of " +
                                               std::to_string(actual.length)});
      // The first mismatch ends the check, so a shifted list gives one error rather than one per
      // element, and no count error follows.
      return;
    }
  }
  if (listed != after) {
    findings.push_back({Severity::Error, named(*toc) + " lists " + std::to_string(listed) +
                                             " elements, " + std::to_string(after) +
                                             " follow it"});
  }
}

// Reports on one image element. decoded and overBudget carry across all calls of one inspection,
// and only PNG elements add to the budget or stop at it.
void checkImage(std::span<const std::uint8_t> file, const IcnsInspection& inspection,
                const IcnsEntryFacts& facts, const limits::Limits& caps, std::int64_t& decoded,
                bool& overBudget, std::vector<IcnsFinding>& findings) {
  const IcnsType& type = *facts.type;
  const std::span<const std::uint8_t> data = facts.element.data(file);
  if (facts.format == "JPEG 2000") {
    findings.push_back({Severity::Warning,
                        named(facts) + " is JPEG 2000, which only the desktop itself reads"});
    return;
  }
  if (facts.format == "unknown data") {
    findings.push_back({Severity::Error,
                        named(facts) + " holds neither a PNG stream, JPEG 2000 nor ARGB runs"});
    return;
  }
  if (facts.format == "PNG") {
    if (facts.imageSize && (facts.imageSize->width != type.side ||
                            facts.imageSize->height != type.side)) {
      findings.push_back({Severity::Error, named(facts) + " holds a PNG image of " +
                                               sizeText(facts.imageSize->width,
                                                        facts.imageSize->height) +
                                               ", its type holds " + sideText(type.side)});
    }
    const std::int64_t pixels = icnsDecodedPixels(file, facts.element).value_or(0);
    // A count above the largest side squared is left out of the total, and a count that cannot be
    // made adds 0.
    if (pixels <= std::int64_t{kLargestIcnsSide} * kLargestIcnsSide) decoded += pixels;
    // The total never falls, so once it passes the budget this element and every later PNG return
    // here undecoded. overBudget keeps the warning to one.
    if (decoded > kMaxIcnsDecodedPixels) {
      if (!overBudget) {
        findings.push_back({Severity::Warning, icnsOverBudgetText() + "; from " + named(facts) +
                                                   " on they are not decoded"});
      }
      overBudget = true;
      return;
    }
  }
  // An it32 element must start with kIt32Prefix zero bytes; one that is shorter or does not is
  // reported and not decoded.
  if (type.code == icnsCode("it32") &&
      (data.size() < kIt32Prefix || !std::all_of(data.begin(), data.begin() + kIt32Prefix,
                                                 [](std::uint8_t b) { return b == 0; }))) {
    findings.push_back({Severity::Error, named(facts) + " does not start with four zero bytes"});
    return;
  }
  if (type.storage == IcnsStorage::Rgb24) {
    const std::optional<std::size_t> mask = icnsMaskOf(inspection.layout, facts.index);
    // A missing mask is an error, but the image is still decoded below.
    if (!mask) {
      findings.push_back({Severity::Error, named(facts) + " has no '" +
                                               icnsCodeText(type.partner) + "' mask"});
    }
  }
  // Any Exception from the decoder becomes an error naming the element, so one bad image does not
  // end the inspection.
  try {
    decodeIcnsImage(file, inspection.layout, facts.index, caps);
  } catch (const Exception& failure) {
    findings.push_back({Severity::Error, named(facts) + ": " + failure.message()});
  }
}

}  // namespace

// Only picture and 24-bit RLE elements count as images. Indexed elements and masks do not, so
// resolveIcnsChoice never returns them.
bool IcnsEntryFacts::isImage() const {
  return type && (type->storage == IcnsStorage::Picture || type->storage == IcnsStorage::Rgb24);
}

bool IcnsInspection::hasErrors() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const IcnsFinding& f) { return f.severity == Severity::Error; });
}

bool IcnsInspection::hasWarnings() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const IcnsFinding& f) { return f.severity == Severity::Warning; });
}

IcnsInspection inspectIcns(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  IcnsInspection inspection;
  inspection.layout = readIcnsLayout(file);
  std::vector<IcnsFinding>& findings = inspection.findings;
  // A file without the leading 'icns' gets this single finding and no entries.
  if (!inspection.layout.isIcns) {
    findings.push_back({Severity::Error, "not a macOS icon: it does not start with 'icns'"});
    return inspection;
  }
  for (const std::string& problem : inspection.layout.breaks) {
    findings.push_back({Severity::Error, problem});
  }
  if (inspection.layout.trailingBytes > 0) {
    findings.push_back({Severity::Warning,
                        "the header declares " +
                            std::to_string(inspection.layout.declaredLength) + " bytes, " +
                            std::to_string(inspection.layout.trailingBytes) + " more follow"});
  }
  for (std::size_t i = 0; i < inspection.layout.elements.size(); ++i) {
    inspection.entries.push_back(factsOf(file, i, inspection.layout.elements[i]));
  }
  checkToc(file, inspection, findings);

  // The running decoded total and overBudget are shared by every checkImage call of this
  // inspection.
  std::int64_t decoded = 0;
  bool overBudget = false;
  bool anyImage = false;
  for (const IcnsEntryFacts& facts : inspection.entries) {
    // Every later element of a code already seen warns and names the first of that code: three
    // elements of one code give two warnings, both naming the first.
    const auto first = std::find_if(
        inspection.entries.begin(), inspection.entries.end(),
        [&](const IcnsEntryFacts& f) { return f.element.code == facts.element.code; });
    if (first->index != facts.index) {
      findings.push_back({Severity::Warning, named(facts) + " repeats the type of element " +
                                                 std::to_string(first->index)});
    }
    if (!facts.type) continue;
    if (facts.type->storage == IcnsStorage::Mask8) {
      // A mask holds exactly side times side bytes, one per pixel.
      const std::size_t wanted = static_cast<std::size_t>(facts.type->side) * facts.type->side;
      if (facts.element.data(file).size() != wanted) {
        findings.push_back({Severity::Error, named(facts) + " holds " +
                                                 std::to_string(facts.element.data(file).size()) +
                                                 " bytes, a mask of " + sideText(facts.type->side) +
                                                 " holds " + std::to_string(wanted)});
      }
      const bool paired = std::any_of(
          inspection.entries.begin(), inspection.entries.end(),
          [&](const IcnsEntryFacts& f) { return f.element.code == facts.type->partner; });
      if (!paired) {
        findings.push_back({Severity::Warning, named(facts) + " is a mask without an '" +
                                                   icnsCodeText(facts.type->partner) + "' image"});
      }
      // Masks are not images: they neither count as one nor get decoded.
      continue;
    }
    // Indexed elements keep the file from counting as imageless, though isImage rejects them and
    // they are not decoded here.
    if (facts.type->storage == IcnsStorage::Indexed) anyImage = true;
    if (!facts.isImage()) continue;
    anyImage = true;
    checkImage(file, inspection, facts, caps, decoded, overBudget, findings);
  }
  // A file with layout breaks already has errors, so the missing image is not reported on top of
  // them.
  if (!anyImage && inspection.layout.breaks.empty()) {
    findings.push_back({Severity::Error, "the file holds no image"});
  }
  return inspection;
}

std::size_t resolveIcnsChoice(const std::vector<IcnsEntryFacts>& entries,
                              const EntryChoice& choice) {
  // A chosen index must name an image entry. Out-of-range and non-image indexes throw with
  // different texts.
  if (choice.by == EntryChoice::By::Index) {
    if (choice.index >= entries.size() || !entries[choice.index].isImage()) {
      throw EInvalidGraphic(choice.index >= entries.size()
                                ? noEntryText(choice.index, entries.size())
                                : "entry " + std::to_string(choice.index) + " is not an image");
    }
    return choice.index;
  }
  const IcnsEntryFacts* best = nullptr;
  auto area = [](const IcnsEntryFacts& f) {
    return std::int64_t{f.imageSize->width} * f.imageSize->height;
  };
  for (const IcnsEntryFacts& facts : entries) {
    if (!facts.isImage() || !facts.imageSize) continue;
    if (choice.by == EntryChoice::By::Size &&
        (facts.imageSize->width != choice.width || facts.imageSize->height != choice.height)) {
      continue;
    }
    // Strict comparisons keep the earliest entry when areas tie, and for Size the first entry of
    // that exact size wins. Entries without a known size are never chosen this way.
    if (!best || (choice.by == EntryChoice::By::Largest && area(facts) > area(*best)) ||
        (choice.by == EntryChoice::By::Smallest && area(facts) < area(*best))) {
      best = &facts;
    }
  }
  // When no candidate is left it throws: with the size asked for under Size, otherwise with a
  // generic text.
  if (!best) {
    throw EInvalidGraphic(choice.by == EntryChoice::By::Size
                              ? noEntryOfSizeText(choice.width, choice.height)
                              : std::string(kNoEntryOfReadableSize));
  }
  return best->index;
}

}  // namespace tarvello
