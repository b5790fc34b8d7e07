// The processor check at the entry, in instructions that an 8086 runs: the rest of the
// program uses 32-bit registers, which an 8086 or a 286 cannot run.
        .code16
        .text

// FLAGS bits 12-15: always set on an 8086/8088, always clear on a 286 in real mode; a 386
// keeps what POPF puts there.
// In: AX = FLAGS read back after clearing bits 12-15, BX = FLAGS read back after setting
// bits 12-14. Out: carry set when the processor is older than a 386.
        .globl ProcessorIsBefore386
ProcessorIsBefore386:
        andw $0xF000, %ax
        cmpw $0xF000, %ax
        je .Lbefore_386
        testw $0x7000, %bx
        jz .Lbefore_386
        clc
        ret
.Lbefore_386:
        stc
        ret

// Returns on a 386 or later; else says so and ends the program with exit status 2.
        .globl RefuseProcessorBefore386
RefuseProcessorBefore386:
        pushf
        pushf
        popw %ax
        andw $0x0FFF, %ax
        pushw %ax
        popf
        pushf
        popw %ax
        movw %ax, %bx
        orw $0x7000, %bx
        pushw %bx
        popf
        pushf
        popw %bx
        popf
        // fall through

// The same with the two FLAGS words already read, in AX and BX as above.
        .globl RefuseFlagsBefore386
RefuseFlagsBefore386:
        call ProcessorIsBefore386
        jc .Lrefuse
        ret
.Lrefuse:
        pushw %cs
        popw %ds
        movw $.Lneeds_386, %dx
        movb $0x09, %ah
        int $0x21
        movw $0x4C02, %ax
        int $0x21

.Lneeds_386:
        .ascii "TRACKDUP needs a 386 processor or later.\r\n$"
