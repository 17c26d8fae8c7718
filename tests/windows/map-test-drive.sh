#!/bin/sh
# Gives the tests' Wine prefix a drive whose root is an empty folder of the build tree, so that
# tests can start the launcher in a drive's root folder. Wine finds its drives through the links
# in the prefix's dosdevices folder; what DefineDosDevice or subst define is not seen by its file
# functions.
#   map-test-drive.sh WINE_RUN PREFIX LETTER FOLDER
set -eu
wine_run=$1
prefix=$2
letter=$3
folder=$4

# The prefix is made on its first use.
"$wine_run" "$prefix" cmd /c exit 0
rm -rf "$folder"
mkdir -p "$folder"
ln -sfn "$folder" "$prefix/dosdevices/$(echo "$letter" | tr '[:upper:]' '[:lower:]'):"
echo "drive $letter: is $folder"
