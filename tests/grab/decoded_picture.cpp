/*
 * Turns the bytes of a picture file into dimensions and raw samples, choosing the decoder by the
 * first byte. Files starting with 'P' go through a strict PNM parser, whose header tokens advance
 * one shared offset up to the samples. Everything else goes to stb, first for the dimensions, then
 * for 16-bit or 8-bit samples. Both paths leave 16-bit samples low byte first, so their results
 * can be compared byte for byte.
 */
#include "decoded_picture.h"

#include <cstdlib>
#include <cstring>

#include "stb_read.h"

namespace {

// One header token of a PNM file: digits or the magic, after white space.
bool NextToken(const std::vector<uint8_t>& file, size_t* at, std::string* token) {
  while (*at < file.size() && std::strchr(" \t\r\n", file[*at]) != nullptr) ++*at;
  token->clear();
  while (*at < file.size() && std::strchr(" \t\r\n", file[*at]) == nullptr) token->push_back(static_cast<char>(file[(*at)++]));
  return !token->empty();
}

bool DecodePnm(const std::vector<uint8_t>& file, DecodedPicture* picture, std::string* error) {
  size_t at = 0;
  std::string magic, width, height, maxval;
  if (!NextToken(file, &at, &magic) || !NextToken(file, &at, &width) || !NextToken(file, &at, &height) ||
      !NextToken(file, &at, &maxval) || at >= file.size() || file[at] != '\n') {
    *error = "short PNM header";
    return false;
  }
  ++at;  // exactly one white-space byte ends the header
  // These fields are set before the header is judged, so after a false return the picture can hold
  // them with no pixels.
  picture->channels = magic == "P6" ? 3 : 1;
  picture->width = std::atoi(width.c_str());
  picture->height = std::atoi(height.c_str());
  picture->bytesPerSample = maxval == "65535" ? 2 : 1;
  if ((magic != "P5" && magic != "P6") || (maxval != "255" && maxval != "65535")) {
    *error = "unexpected PNM header " + magic + " maxval " + maxval;
    return false;
  }
  // The count must match the rest of the file exactly, so trailing bytes fail too: 2 x 1 pixels of
  // P6 with maxval 65535 are 6 samples, 12 bytes.
  const size_t samples = static_cast<size_t>(picture->width) * picture->height * picture->channels;
  if (file.size() - at != samples * picture->bytesPerSample) {
    *error = "PNM data is " + std::to_string(file.size() - at) + " bytes, expected " +
             std::to_string(samples * picture->bytesPerSample);
    return false;
  }
  picture->pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  if (picture->bytesPerSample == 2) {  // big-endian in the file
    for (size_t s = 0; s < samples; ++s) std::swap(picture->pixels[2 * s], picture->pixels[2 * s + 1]);
  }
  return true;
}

}  // namespace

bool DecodePicture(const std::vector<uint8_t>& file, DecodedPicture* picture, std::string* error) {
  *picture = DecodedPicture();
  // PNG files start with byte 0x89 and BMP files with 'B', so neither is taken for PNM.
  if (file.size() >= 2 && file[0] == 'P') return DecodePnm(file, picture, error);
  const auto* data = file.data();
  const int length = static_cast<int>(file.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
    *error = std::string("not a picture: ") + stbi_failure_reason();
    return false;
  }
  picture->width = w;
  picture->height = h;
  picture->channels = channels;
  // Asked before loading, because the 8-bit loader would reduce 16-bit samples to 8 bits.
  if (stbi_is_16_bit_from_memory(data, length)) {
    stbi_us* samples = stbi_load_16_from_memory(data, length, &w, &h, &channels, 0);
    if (samples == nullptr) {
      *error = stbi_failure_reason();
      return false;
    }
    const size_t count = static_cast<size_t>(w) * h * channels;
    picture->bytesPerSample = 2;
    picture->pixels.resize(2 * count);
    for (size_t s = 0; s < count; ++s) {
      // Splitting by value gives the same order on any host: 0x1234 is stored as 0x34, 0x12.
      picture->pixels[2 * s] = static_cast<uint8_t>(samples[s] & 0xFF);
      picture->pixels[2 * s + 1] = static_cast<uint8_t>(samples[s] >> 8);
    }
    stbi_image_free(samples);
    return true;
  }
  stbi_uc* samples = stbi_load_from_memory(data, length, &w, &h, &channels, 0);
  if (samples == nullptr) {
    *error = stbi_failure_reason();
    return false;
  }
  picture->bytesPerSample = 1;
  picture->pixels.assign(samples, samples + static_cast<size_t>(w) * h * channels);
  stbi_image_free(samples);
  return true;
}
