// Whole files for the tests: written from a string, read back as bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Writes `content` to `file`, making its directory first.
inline void Put_File(const std::string& file, const std::string& content) {
  std::filesystem::create_directories(
      std::filesystem::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

// The bytes of `file`; empty when it cannot be read.
inline std::string Get_File(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
