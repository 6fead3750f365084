#!/bin/sh
# Remakes the peer icons kept here: ./make.sh NPM_FOLDER, where NPM_FOLDER holds
# to-ico, icon-gen, png-to-ico and sharp-ico (npm install them into a scratch folder).
# Pillow (python3-pil) and ImageMagick come from the system.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/draw.py" "$here"
node "$here/peers.mjs" "$1" "$here" "$here"
/usr/bin/python3 -c "
from PIL import Image
Image.open('$here/disc.png').save('$here/pillow.ico', sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (256, 256)])"
convert "$here/disc.png" -define icon:auto-resize=256,48,32,24,16 "$here/imagemagick.ico"
convert "$here/flat.png" -define icon:auto-resize=256,48,32,24,16 "$here/imagemagick-flat.ico"
