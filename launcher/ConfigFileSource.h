#pragma once

#include <memory>
#include <streambuf>
#include <string>

// Opens the configuration file for reading; nothing when it cannot be opened, which the reader
// treats as an empty file. One implementation per operating system: on Linux only a regular
// file counts, and opening never waits (a FIFO would block until some writer opened it).
std::unique_ptr<std::streambuf> openConfigFile(const std::string& path);
