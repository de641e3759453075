// PixelSpan: a read-only run of RGBA8 pixels that a texture or a vector owns.
// It compares by value and turns into a vector where a caller wants its own
// copy to change; holding one beyond the owner's lifetime dangles.
// Thread rules: as its owner.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Mirvel::Engine {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};

class PixelSpan {
 public:
  using value_type = Color32;
  using size_type = std::size_t;
  using const_iterator = const Color32*;
  using iterator = const Color32*;

  PixelSpan() = default;
  PixelSpan(const Color32* data, std::size_t size) : data_(data), size_(size) {}
  // Implicit, so that a vector serves wherever pixels are only read.
  PixelSpan(const std::vector<Color32>& pixels) : data_(pixels.data()), size_(pixels.size()) {}

  const Color32* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Color32* begin() const { return data_; }
  const Color32* end() const { return data_ + size_; }
  const Color32& operator[](std::size_t i) const { return data_[i]; }
  const Color32& front() const { return data_[0]; }
  const Color32& back() const { return data_[size_ - 1]; }

  // A copy of one's own.
  operator std::vector<Color32>() const { return std::vector<Color32>(begin(), end()); }

  friend bool operator==(PixelSpan a, PixelSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  const Color32* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace Mirvel::Engine
