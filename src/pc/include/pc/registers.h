// The register set that a software interrupt takes and gives back.
#pragma once
#include <cstdint>

namespace pc {

// Holds the registers as 16-bit words and computes their byte halves by mask and shift, so there
// is no second copy to keep in step. With ax = 0x1234, ah() is 0x12 and al() is 0x34, and
// set_al(0xFF) makes ax 0x12FF. Flags are handled alike: setting or clearing one bit keeps the
// others. Everything starts at zero, so a caller need fill in only what its interrupt reads.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0;

  static constexpr uint16_t kCarryFlag = 0x0001;
  static constexpr uint16_t kZeroFlag = 0x0040;

  uint8_t al() const { return low(ax); }
  uint8_t ah() const { return high(ax); }
  uint8_t bl() const { return low(bx); }
  uint8_t bh() const { return high(bx); }
  uint8_t cl() const { return low(cx); }
  uint8_t ch() const { return high(cx); }
  uint8_t dl() const { return low(dx); }
  uint8_t dh() const { return high(dx); }
  void set_al(uint8_t v) { set_low(ax, v); }
  void set_ah(uint8_t v) { set_high(ax, v); }
  void set_bl(uint8_t v) { set_low(bx, v); }
  void set_bh(uint8_t v) { set_high(bx, v); }
  void set_cl(uint8_t v) { set_low(cx, v); }
  void set_ch(uint8_t v) { set_high(cx, v); }
  void set_dl(uint8_t v) { set_low(dx, v); }
  void set_dh(uint8_t v) { set_high(dx, v); }

  bool carry() const { return (flags & kCarryFlag) != 0; }
  bool zero() const { return (flags & kZeroFlag) != 0; }
  void set_carry(bool on) { set_flag(kCarryFlag, on); }
  void set_zero(bool on) { set_flag(kZeroFlag, on); }

 private:
  static uint8_t low(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
  static uint8_t high(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
  static void set_low(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
  static void set_high(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
  // The bit operations work on int, hence the cast back to 16 bits.
  void set_flag(uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? (flags | bit) : (flags & ~bit)); }
};

}  // namespace pc
