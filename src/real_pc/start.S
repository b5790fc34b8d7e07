// Start-up of TRACKDUP.EXE. DOS loads the image after the PSP with CS = the code segment,
// SS:SP in the data segment and DS = ES = the PSP. After the processor check (before any
// 32-bit instruction), the program keeps its 64 KB of data, gives the rest of conventional
// memory back to DOS for the far heap, runs the C++ program and ends with INT 21h 4Ch.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        pushw %ds
        call RefuseProcessorBefore386
        popw %dx                        // the PSP
        movw %cs, %ax
        addw $__code_paragraphs, %ax    // the data segment follows the code
        movw %ax, %cs:ProgramDataSegment
        movw %ax, %ds
        movw %ax, %es
        cli
        movw %ax, %ss
        movl $__stack_top, %esp
        sti
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        pushw %ax
        xorb %al, %al
        rep stosb
        popw %ax
        movw %dx, PspSegment
        addw $0x1000, %ax               // keep the PSP, code and data: the rest is the heap
        subw %dx, %ax
        movw %ax, %bx
        movw %dx, %es
        movb $0x4A, %ah
        int $0x21
        pushw %ds
        popw %es
        movw $__init_array_start, %si
.Lconstructors:
        cmpw $__init_array_end, %si
        jae .Lrun
        pushw %si
        calll *(%si)
        popw %si
        addw $4, %si
        jmp .Lconstructors
.Lrun:
        calll DosProgramMain            // it ends the program itself
        movw $0x4CFF, %ax
        int $0x21

        .data
        .globl PspSegment
PspSegment:
        .word 0
