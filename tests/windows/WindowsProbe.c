/* windows-probe: reads icon, cursor and bitmap files through the Windows API itself, so the
 * interop tests can set what Windows makes of a file beside what Tarvello makes of it.
 *
 * Usage: windows-probe LIST OUTDIR
 *
 * LIST is a text file naming one input file a line (Windows paths, e.g. Z:\tmp\a.ico).
 * OUTDIR is a folder (Windows path) that receives the drawn pixels. Standard output:
 *
 *   screen BITS PLANES            GetDeviceCaps of the screen, once at the start
 *   file N PATH                   the list's line N (from 0) begins
 * for an icon or cursor (header type word 1 or 2, whatever the reserved word before it):
 *   icon KIND COUNT               KIND is icon or cursor, COUNT the directory's entries
 *   pick SIZE INDEX               LookupIconIdFromDirectoryEx(SIZE, SIZE, LR_DEFAULTCOLOR) on
 *                                 the directory as a resource holds it: the chosen entry's
 *                                 index, or -1 when it chose none
 *   draw entry INDEX W H NAME     CreateIconFromResourceEx of entry INDEX at its own size
 *   draw create SIZE W H NAME     CreateIconFromResourceEx of the entry picked at SIZE, made
 *                                 at SIZE x SIZE
 *   draw load SIZE W H NAME       LoadImage(file, IMAGE_ICON or IMAGE_CURSOR, SIZE, SIZE,
 *                                 LR_LOADFROMFILE)
 *   fail entry|create|load ARG CALL   that call failed, so nothing was drawn
 * for a program or library (starting "MZ"), loaded with LoadLibraryEx as a data file:
 *   program                       it loaded
 *   draw module SIZE W H NAME     LoadImage(module, icon group 1, IMAGE_ICON, SIZE, SIZE, 0):
 *                                 the group's entry LookupIconIdFromDirectoryEx picks, loaded
 *                                 from its image resource
 *   fail module SIZE CALL         that call failed (LoadLibraryEx: with SIZE 0, once)
 * for a bitmap (anything else):
 *   bitmap W H NAME               LoadImage(file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE |
 *                                 LR_CREATEDIBSECTION) read back with GetDIBits
 *   fail bitmap 0 CALL
 *   end N                         the file is done
 *
 * The icon sizes are 16, 20, 24, 32, 40, 48, 64, 96, 128 and 256. W x H is the size of the
 * icon's colour bitmap (of its mask when it has none), the size it is drawn at. NAME is a
 * file in OUTDIR: for a draw, W x H pixels drawn with DrawIconEx(DI_NORMAL) into a 32-bit
 * top-down DIB section filled white, then the same over black; for a bitmap, W x H pixels
 * as GetDIBits gives them at 32 bits, top-down. Pixels are 4 bytes, blue green red and a
 * fourth byte, rows with no padding. A load drawing that is byte for byte the create
 * drawing of its size names that drawing's file rather than writing it again.
 *
 * A failure of the probe itself (a file it cannot read or write) prints one line
 * "error ..." on standard error and exits with status 1; what Windows refuses in a file
 * is a "fail" line of the results. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static const int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
#define SIZE_COUNT (sizeof kSizes / sizeof kSizes[0])

static const char* outDir;

static void die(const char* what, const char* name) {
  fprintf(stderr, "error %s %s (Windows error %lu)\n", what, name, (unsigned long)GetLastError());
  fflush(stdout);
  exit(1);
}

static unsigned char* readWholeFile(const char* path, DWORD* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) die("cannot open", path);
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (high != 0 || low > 0x10000000) die("too large", path);
  unsigned char* bytes = malloc(low + 1);
  DWORD got = 0;
  if (!bytes || !ReadFile(file, bytes, low, &got, NULL) || got != low) die("cannot read", path);
  CloseHandle(file);
  *size = low;
  return bytes;
}

static void writeWholeFile(const char* name, const void* bytes, DWORD size) {
  char path[MAX_PATH * 2];
  snprintf(path, sizeof path, "%s\\%s", outDir, name);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) die("cannot create", path);
  DWORD put = 0;
  if (!WriteFile(file, bytes, size, &put, NULL) || put != size) die("cannot write", path);
  CloseHandle(file);
}

static unsigned read16(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }
static unsigned long read32(const unsigned char* p) {
  return read16(p) | (unsigned long)read16(p + 2) << 16;
}
static void put16(unsigned char* p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
static void put32(unsigned char* p, unsigned long v) {
  put16(p, (unsigned)(v & 0xFFFF));
  put16(p + 2, (unsigned)(v >> 16));
}

/* The size an icon is drawn at: its colour bitmap's, or half its mask's height. */
static int iconSize(HICON icon, int* width, int* height) {
  ICONINFO info;
  BITMAP bm;
  if (!GetIconInfo(icon, &info)) return 0;
  int ok = 0;
  if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    ok = 1;
  } else if (!info.hbmColor && info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm)) {
    *width = bm.bmWidth;
    *height = bm.bmHeight / 2;
    ok = 1;
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return ok && *width > 0 && *height > 0;
}

/* One drawing as written: its size, its pixels and the file that holds them. */
struct Drawing {
  int width, height;
  unsigned char* pixels;
  char name[64];
};

static void forget(struct Drawing* drawing) {
  free(drawing->pixels);
  memset(drawing, 0, sizeof *drawing);
}

/* Draws the icon over white and over black and writes both, then prints its line. When
 * `same` holds a drawing of the same pixels, its file is named instead of writing another.
 * `kept`, when given, receives the drawing. */
static void drawIcon(HICON icon, int fileIndex, const char* what, int arg,
                     const struct Drawing* same, struct Drawing* kept) {
  int width = 0, height = 0;
  if (!iconSize(icon, &width, &height)) {
    printf("fail %s %d GetIconInfo\n", what, arg);
    return;
  }
  BITMAPINFO info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(NULL);
  void* bits = NULL;
  HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  if (!dc || !target) {
    printf("fail %s %d CreateDIBSection\n", what, arg);
    if (dc) DeleteDC(dc);
    return;
  }
  HGDIOBJ old = SelectObject(dc, target);
  const size_t bytes = (size_t)width * height * 4;
  unsigned char* out = malloc(2 * bytes);
  if (!out) die("out of memory", what);
  int drawn = 1;
  for (int pass = 0; pass < 2; ++pass) {
    GdiFlush();
    memset(bits, pass == 0 ? 0xFF : 0x00, bytes);
    if (!DrawIconEx(dc, 0, 0, icon, width, height, 0, NULL, DI_NORMAL)) drawn = 0;
    GdiFlush();
    memcpy(out + pass * bytes, bits, bytes);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  if (!drawn) {
    printf("fail %s %d DrawIconEx\n", what, arg);
    free(out);
    return;
  }
  char name[64];
  if (same && same->pixels && same->width == width && same->height == height &&
      memcmp(same->pixels, out, 2 * bytes) == 0) {
    snprintf(name, sizeof name, "%s", same->name);
  } else {
    snprintf(name, sizeof name, "%d-%s-%d.raw", fileIndex, what, arg);
    writeWholeFile(name, out, (DWORD)(2 * bytes));
  }
  printf("draw %s %d %d %d %s\n", what, arg, width, height, name);
  if (kept) {
    kept->width = width;
    kept->height = height;
    kept->pixels = out;
    snprintf(kept->name, sizeof kept->name, "%s", name);
  } else {
    free(out);
  }
}

/* One entry's image data as a resource holds it: a cursor's starts with its hotspot. */
static unsigned char* entryResource(const unsigned char* file, DWORD fileSize, int index,
                                    int cursor, DWORD* size) {
  const unsigned char* entry = file + 6 + 16 * index;
  unsigned long length = read32(entry + 8);
  unsigned long offset = read32(entry + 12);
  if (offset > fileSize || length > fileSize - offset) return NULL;
  const DWORD lead = cursor ? 4 : 0;
  unsigned char* resource = malloc(length + lead + 1);
  if (!resource) die("out of memory", "resource");
  if (cursor) {
    put16(resource, read16(entry + 4));
    put16(resource + 2, read16(entry + 6));
  }
  memcpy(resource + lead, file + offset, length);
  *size = length + lead;
  return resource;
}

/* The bit count a resource compiler records for an entry: from its image's own header
 * (32 for a PNG stream), since a cursor file's planes and bit count hold the hotspot. */
static unsigned imageBitCount(const unsigned char* file, DWORD fileSize, int index) {
  const unsigned char* entry = file + 6 + 16 * index;
  unsigned long length = read32(entry + 8);
  unsigned long offset = read32(entry + 12);
  if (offset > fileSize || length < 16 || length > fileSize - offset) return 0;
  const unsigned char* image = file + offset;
  if (image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G') return 32;
  return read16(image + 14);
}

/* The file's directory as a group resource holds it: 14-byte entries with an ordinal (the
 * index plus one) where the file has the image's offset. */
static unsigned char* resourceDirectory(const unsigned char* file, DWORD fileSize, int count,
                                        int cursor) {
  unsigned char* dir = calloc(1, 6 + 14 * (size_t)count);
  if (!dir) die("out of memory", "directory");
  put16(dir + 2, cursor ? 2 : 1);
  put16(dir + 4, (unsigned)count);
  for (int i = 0; i < count; ++i) {
    const unsigned char* in = file + 6 + 16 * i;
    unsigned char* out = dir + 6 + 14 * i;
    if (cursor) {
      /* A cursor resource counts the mask rows in its height and keeps no colour count. */
      put16(out, in[0] ? in[0] : 256);
      put16(out + 2, 2 * (in[1] ? in[1] : 256));
      put16(out + 4, 1);
      put16(out + 6, imageBitCount(file, fileSize, i));
    } else {
      /* Sizes, colour count and planes as the file has them; the bit count, as a resource
       * compiler records it, from the image (the file's own may be 0 or wrong). */
      memcpy(out, in, 6);
      const unsigned bits = imageBitCount(file, fileSize, i);
      put16(out + 6, bits ? bits : read16(in + 6));
    }
    put32(out + 8, read32(in + 8));
    put16(out + 12, (unsigned)(i + 1));
  }
  return dir;
}

static void probeIcon(const char* path, const unsigned char* file, DWORD fileSize, int index) {
  const int cursor = read16(file + 2) == 2;
  int count = (int)read16(file + 4);
  if ((DWORD)6 + 16 * (DWORD)count > fileSize) count = (int)((fileSize - 6) / 16);
  printf("icon %s %d\n", cursor ? "cursor" : "icon", count);
  if (count <= 0) return;

  unsigned char* dir = resourceDirectory(file, fileSize, count, cursor);
  int picks[SIZE_COUNT];
  for (size_t s = 0; s < SIZE_COUNT; ++s) {
    int id = LookupIconIdFromDirectoryEx(dir, !cursor, kSizes[s], kSizes[s], LR_DEFAULTCOLOR);
    picks[s] = id > 0 ? id - 1 : -1;
    printf("pick %d %d\n", kSizes[s], picks[s]);
  }
  free(dir);

  for (int i = 0; i < count; ++i) {
    DWORD size = 0;
    unsigned char* resource = entryResource(file, fileSize, i, cursor, &size);
    HICON icon = resource ? CreateIconFromResourceEx(resource, size, !cursor, 0x00030000, 0, 0,
                                                     LR_DEFAULTCOLOR)
                          : NULL;
    if (icon) {
      drawIcon(icon, index, "entry", i, NULL, NULL);
      DestroyIcon(icon);
    } else {
      printf("fail entry %d CreateIconFromResourceEx\n", i);
    }
    free(resource);
  }

  /* Each size by the resource path, then by the file loader, which often draws the same. */
  for (size_t s = 0; s < SIZE_COUNT; ++s) {
    struct Drawing created;
    memset(&created, 0, sizeof created);
    if (picks[s] >= 0) {
      DWORD size = 0;
      unsigned char* resource = entryResource(file, fileSize, picks[s], cursor, &size);
      HICON icon = resource ? CreateIconFromResourceEx(resource, size, !cursor, 0x00030000,
                                                       kSizes[s], kSizes[s], LR_DEFAULTCOLOR)
                            : NULL;
      if (icon) {
        drawIcon(icon, index, "create", kSizes[s], NULL, &created);
        DestroyIcon(icon);
      } else {
        printf("fail create %d CreateIconFromResourceEx\n", kSizes[s]);
      }
      free(resource);
    }
    HICON icon = (HICON)LoadImageA(NULL, path, cursor ? IMAGE_CURSOR : IMAGE_ICON, kSizes[s],
                                   kSizes[s], LR_LOADFROMFILE);
    if (icon) {
      drawIcon(icon, index, "load", kSizes[s], &created, NULL);
      if (cursor) {
        DestroyCursor((HCURSOR)icon);
      } else {
        DestroyIcon(icon);
      }
    } else {
      printf("fail load %d LoadImage\n", kSizes[s]);
    }
    forget(&created);
  }
}

static void probeProgram(const char* path, int index) {
  HMODULE module = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    printf("fail module 0 LoadLibraryEx\n");
    return;
  }
  printf("program\n");
  for (size_t s = 0; s < SIZE_COUNT; ++s) {
    HICON icon =
        (HICON)LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, kSizes[s], kSizes[s], 0);
    if (icon) {
      drawIcon(icon, index, "module", kSizes[s], NULL, NULL);
      DestroyIcon(icon);
    } else {
      printf("fail module %d LoadImage\n", kSizes[s]);
    }
  }
  FreeLibrary(module);
}

static void probeBitmap(const char* path, int index) {
  HBITMAP bitmap =
      (HBITMAP)LoadImageA(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!bitmap) {
    printf("fail bitmap 0 LoadImage\n");
    return;
  }
  BITMAP bm;
  if (!GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
    printf("fail bitmap 0 GetObject\n");
    DeleteObject(bitmap);
    return;
  }
  BITMAPINFO info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t bytes = (size_t)bm.bmWidth * bm.bmHeight * 4;
  unsigned char* pixels = malloc(bytes);
  if (!pixels) die("out of memory", path);
  HDC dc = GetDC(NULL);
  int rows = GetDIBits(dc, bitmap, 0, (UINT)bm.bmHeight, pixels, &info, DIB_RGB_COLORS);
  ReleaseDC(NULL, dc);
  DeleteObject(bitmap);
  if (rows != bm.bmHeight) {
    printf("fail bitmap 0 GetDIBits\n");
  } else {
    char name[64];
    snprintf(name, sizeof name, "%d-bitmap-0.raw", index);
    writeWholeFile(name, pixels, (DWORD)bytes);
    printf("bitmap %d %d %s\n", (int)bm.bmWidth, (int)bm.bmHeight, name);
  }
  free(pixels);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "error usage: windows-probe LIST OUTDIR\n");
    return 1;
  }
  outDir = argv[2];
  HDC screen = GetDC(NULL);
  printf("screen %d %d\n", GetDeviceCaps(screen, BITSPIXEL), GetDeviceCaps(screen, PLANES));
  ReleaseDC(NULL, screen);

  DWORD listSize = 0;
  char* list = (char*)readWholeFile(argv[1], &listSize);
  list[listSize] = '\0';
  int index = 0;
  for (char* line = strtok(list, "\r\n"); line; line = strtok(NULL, "\r\n"), ++index) {
    printf("file %d %s\n", index, line);
    DWORD size = 0;
    unsigned char* file = readWholeFile(line, &size);
    const unsigned type = size >= 6 ? read16(file + 2) : 0;
    /* The reserved word is left to Windows to judge, as the type word is not. */
    if (size >= 6 && (type == 1 || type == 2)) {
      probeIcon(line, file, size, index);
    } else if (size >= 2 && file[0] == 'M' && file[1] == 'Z') {
      probeProgram(line, index);
    } else {
      probeBitmap(line, index);
    }
    free(file);
    printf("end %d\n", index);
    fflush(stdout);
  }
  free(list);
  return 0;
}
