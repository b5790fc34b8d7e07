// The little of the C and C++ run-time that the copier and the string and vector templates
// call; the host's libraries are protected-mode code and cannot be linked in.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

#include "real_pc/real_mode.h"

extern "C" {

// Copies upwards, byte by byte; memmove depends on that order.
void* memcpy(void* to, const void* from, size_t count) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  while (count--) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  // With the target below the source, an upward copy reads each byte before it is overwritten.
  // With the target above, the copy must run down from the end instead.
  if (d <= s) return memcpy(to, from, count);
  while (count--) d[count] = s[count];
  return to;
}

void* memset(void* to, int value, size_t count) {
  auto* d = static_cast<unsigned char*>(to);
  while (count--) *d++ = static_cast<unsigned char>(value);
  return to;
}

// Bytes compare as unsigned, so 80h ranks above 7Fh.
int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count--; ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* block, int value, size_t count) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (; count--; ++p) {
    if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int isprint(int c) { return c >= 0x20 && c < 0x7F; }
int tolower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// %d %u %x %s %c and %%, with a zero flag and a width: what the copier formats.
int vsnprintf(char* out, size_t size, const char* format, va_list args) {
  // Counts every character, stored or not, so the result is the full length the text needs.
  size_t length = 0;
  auto put = [&](char c) {
    // Keeps one place for the ending zero; with size 0 nothing is stored.
    if (length + 1 < size) out[length] = c;
    ++length;
  };
  for (const char* f = format; *f != 0; ++f) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    ++f;
    const bool zero = *f == '0';
    if (zero) ++f;
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    // Filled from the end backwards, because division yields the last digit first. Ten decimal
    // digits and a sign take 11 places of the 12.
    char digits[12];
    int count = 0;
    const char* text = digits;
    switch (*f) {
      case 'd':
      case 'u':
      case 'x': {
        unsigned base = *f == 'x' ? 16 : 10;
        unsigned long value = va_arg(args, unsigned);
        bool negative = *f == 'd' && static_cast<int>(value) < 0;
        if (negative) value = -static_cast<long>(static_cast<int>(value));
        // The test comes last so that the value 0 still gives one digit.
        do {
          digits[sizeof digits - 1 - count++] = "0123456789abcdef"[value % base];
          value /= base;
        } while (value != 0);
        if (negative) {
          // The sign must go out before the zeros: %05d of -42 puts '-', lowers the width to 4 and
          // adds two zeros, giving -0042.
          if (zero) put('-');
          else digits[sizeof digits - 1 - count++] = '-';
          --width;
        }
        text = digits + sizeof digits - count;
        break;
      }
      case 's':
        text = va_arg(args, const char*);
        count = static_cast<int>(strlen(text));
        break;
      case 'c':
        digits[0] = static_cast<char>(va_arg(args, int));
        count = 1;
        break;
      default:
        // %% ends up here and prints its second %. An unknown letter prints itself and takes no
        // argument.
        digits[0] = *f;
        count = 1;
        break;
    }
    for (int pad = width - count; pad > 0; --pad) put(zero ? '0' : ' ');
    for (int i = 0; i < count; ++i) put(text[i]);
    // A format that ends in a single % leaves f on the ending zero; without this stop the loop
    // would step past it.
    if (*f == 0) break;
  }
  // With size 8 and length 12 the zero goes to out[7], after the seven characters that were
  // stored.
  if (size > 0) out[length < size ? length : size - 1] = 0;
  return static_cast<int>(length);
}

int snprintf(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = vsnprintf(out, size, format, args);
  va_end(args);
  return length;
}

// Objects with static storage are never destroyed: the program ends through DOS.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;
void __cxa_pure_virtual() { dos::Abort("pure virtual call"); }

}  // extern "C"

// The near heap: the free bytes of the program's segment between its data and its stacks,
// for the small objects of strings and vectors. First fit, blocks merged when freed.
namespace {

extern "C" char __near_heap_start[], __near_heap_end[];

// The free list is kept in address order, which the merging in NearFree needs. While a block is in
// use only size is kept; next lies in the memory handed out.
struct FreeBlock {
  size_t size;  // whole block, header included
  FreeBlock* next;
};
constexpr size_t kHeader = sizeof(size_t);

FreeBlock* free_list = nullptr;
bool heap_ready = false;

// Returns null when no free block is large enough; operator new turns that into an abort.
void* NearAllocate(size_t bytes) {
  // Set up on first use, so no start-up step has to come before the first allocation.
  if (!heap_ready) {
    free_list = reinterpret_cast<FreeBlock*>(__near_heap_start);
    free_list->size = static_cast<size_t>(__near_heap_end - __near_heap_start);
    free_list->next = nullptr;
    heap_ready = true;
  }
  // Room for the header, rounded up to a multiple of 4: with a 4-byte size_t, 10 bytes become (10
  // + 4 + 3) & ~3 = 16. A block must also be able to hold a FreeBlock once it is freed.
  size_t size = (bytes + kHeader + 3) & ~size_t{3};
  if (size < sizeof(FreeBlock)) size = sizeof(FreeBlock);
  for (FreeBlock** link = &free_list; *link != nullptr; link = &(*link)->next) {
    FreeBlock* block = *link;
    if (block->size < size) continue;
    // Splits only when the remainder can hold a list entry, which then takes the block's place in
    // the list. Otherwise the caller gets the whole block and its size stays as it was, so that
    // freeing returns all of it.
    if (block->size - size >= sizeof(FreeBlock)) {
      auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<char*>(block) + size);
      rest->size = block->size - size;
      rest->next = block->next;
      *link = rest;
      block->size = size;
    } else {
      *link = block->next;
    }
    return reinterpret_cast<char*>(block) + kHeader;
  }
  return nullptr;
}

// The pointer must be one that NearAllocate returned, as the size is read from the header just
// before it.
void NearFree(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<FreeBlock*>(static_cast<char*>(pointer) - kHeader);
  // Stops at the link to the first free block above this one, where inserting keeps the address
  // order.
  FreeBlock** link = &free_list;
  while (*link != nullptr && *link < block) link = &(*link)->next;
  block->next = *link;
  *link = block;
  // Joining with the block above comes first, so that the step below can take both into the block
  // before them.
  if (block->next != nullptr && reinterpret_cast<char*>(block) + block->size == reinterpret_cast<char*>(block->next)) {
    block->size += block->next->size;
    block->next = block->next->next;
  }
  if (link != &free_list) {
    // link is the next field inside the preceding free block, so stepping back by the field's
    // offset gives that block.
    auto* before = reinterpret_cast<FreeBlock*>(reinterpret_cast<char*>(link) - offsetof(FreeBlock, next));
    if (reinterpret_cast<char*>(before) + before->size == reinterpret_cast<char*>(block)) {
      before->size += block->size;
      before->next = block->next;
    }
  }
}

}  // namespace

// Callers get no null pointer: running out of near heap ends the program.
void* operator new(size_t bytes) {
  void* block = NearAllocate(bytes);
  if (block == nullptr) dos::Abort("out of memory");
  return block;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void operator delete(void* pointer) noexcept { NearFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { NearFree(pointer); }
void operator delete[](void* pointer) noexcept { NearFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { NearFree(pointer); }

// Without exceptions, what the library would throw ends the program.
namespace std {
// The standard library's templates call these by name and expect no return, which Abort
// guarantees.
void __throw_bad_alloc() { dos::Abort("out of memory"); }
void __throw_length_error(const char* what) { dos::Abort(what); }
void __throw_logic_error(const char* what) { dos::Abort(what); }
void __throw_out_of_range_fmt(const char* what, ...) { dos::Abort(what); }
void __throw_bad_array_new_length() { dos::Abort("bad array length"); }
}  // namespace std
