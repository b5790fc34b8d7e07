/* TRACKDUP.EXE: an MZ header, then the code segment, then the data segment, each up to
   64 KB. No relocations: the start-up finds the data segment right after the code. The
   data segment holds constants, data, zeroed data, the near heap and the two stacks. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(__file_bytes % 512)             /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)     /* pages of 512 bytes */
    SHORT(0)                              /* relocations */
    SHORT(2)                              /* header paragraphs */
    SHORT(__extra_paragraphs)             /* paragraphs needed beyond the image */
    SHORT(0xFFFF)                         /* paragraphs wanted: all */
    SHORT(__code_paragraphs)              /* SS, from the start of the image */
    SHORT(__stack_top)                    /* SP */
    SHORT(0)                              /* checksum */
    SHORT(_start)                         /* IP */
    SHORT(0)                              /* CS, from the start of the image */
    SHORT(0x1C)                           /* relocation table offset */
    SHORT(0)                              /* overlay */
    . = 0x20;
  }
  .text 0 : AT(0x20) {
    *(.text.start) *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;
  ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit its 64 KB segment")

  /* Offset 0 of the data segment stays unused, so that no object sits at a null pointer. */
  .data 0x10 : AT(0x20 + SIZEOF(.text) + 0x10) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __file_bytes = 0x20 + SIZEOF(.text) + 0x10 + SIZEOF(.data);
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __near_heap_start = .;
  __near_heap_end = 0x10000 - 0x3400;            /* 1 KB for interrupt handlers, 12 KB of stack */
  __handler_stack_top = 0x10000 - 0x3000;
  __stack_top = 0x10000 - 0x10;
  __extra_paragraphs = (0x10000 - 0x10 - SIZEOF(.data)) / 16;
  ASSERT(__near_heap_start + 0x2000 <= __near_heap_end, "the data leave no room for the near heap")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
