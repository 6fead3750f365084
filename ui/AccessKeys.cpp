/*
 * Gives a list of captions access keys: it first collects, in upper case, the keys captions
 * already mark, then gives each other caption except "-" an ampersand before its first letter or
 * digit whose key is still free. Captions with no free character stay unchanged.
 */
#include "ui/AccessKeys.h"

#include <QSet>

namespace tarvello {

namespace {

// The position of the key a caption marks itself ("&x", not the escaped "&&"), or -1.
qsizetype markedKey(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    // "&&" is an escaped ampersand, so it is skipped: "Save && Quit" gives -1.
    if (caption[i + 1] != QLatin1Char('&')) return i + 1;
    ++i;
  }
  return -1;
}

}  // namespace

QStringList withAccessKeys(const QStringList& captions) {
  QSet<QString> taken;
  for (const QString& caption : captions) {
    const qsizetype marked = markedKey(caption);
    if (marked >= 0) taken.insert(caption.mid(marked, 1).toUpper());
  }
  QStringList result;
  for (const QString& caption : captions) {
    if (caption == QLatin1String("-") || markedKey(caption) >= 0) {
      result << caption;
      continue;
    }
    QString keyed = caption;
    // For "&File" then "Find", F is taken, so "Find" becomes "F&ind".
    for (qsizetype i = 0; i < caption.size(); ++i) {
      const QString key = caption.mid(i, 1).toUpper();
      if (caption[i].isLetterOrNumber() && !taken.contains(key)) {
        taken.insert(key);
        keyed.insert(i, QLatin1Char('&'));
        break;
      }
    }
    result << keyed;
  }
  return result;
}

}  // namespace tarvello
