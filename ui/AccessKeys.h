// Access keys of menu captions.
#pragma once

#include <QStringList>

namespace tarvello {

// The captions of one menu level with an access key marked ("&") in each: in caption
// order, the first letter or digit not taken by an earlier caption of the level. "-" (a
// separator) gets none; a caption that marks its own key keeps it and takes that key.
QStringList withAccessKeys(const QStringList& captions);

}  // namespace tarvello
