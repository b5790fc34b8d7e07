// The two crossings between C++ and real-mode interrupts.
        .code16
        .text

// void RaiseInterrupt(uint8_t number, pc::Registers* regs): INT number with the register
// set loaded from *regs and stored back into it afterwards, flags included.
// Registers: ax bx cx dx si di bp ds es flags, one word each.
        .globl RaiseInterrupt
RaiseInterrupt:
        pushl %ebp
        movl %esp, %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        pushw %ds
        pushw %es
        movb 8(%ebp), %al
        movb %al, %cs:.Lvector          // patch the INT instruction's operand
        jmp .Lflush                     // so the prefetched bytes are read again
.Lflush:
        movw 12(%ebp), %bx
        pushw %bx
        movw 0(%bx), %ax
        movw 4(%bx), %cx
        movw 6(%bx), %dx
        movw 8(%bx), %si
        movw 10(%bx), %di
        movw 12(%bx), %bp
        movw 16(%bx), %es
        pushw 14(%bx)
        movw 2(%bx), %bx
        popw %ds
        .byte 0xCD                      // INT imm8
.Lvector:
        .byte 0
        pushf
        pushw %ds
        pushw %bx
        pushw %bp
        movw %sp, %bp                   // bp+0 bp, +2 bx, +4 ds, +6 flags, +8 regs
        pushw %ss
        popw %ds
        movw 8(%bp), %bx
        movw %ax, 0(%bx)
        movw 2(%bp), %ax
        movw %ax, 2(%bx)
        movw %cx, 4(%bx)
        movw %dx, 6(%bx)
        movw %si, 8(%bx)
        movw %di, 10(%bx)
        movw 0(%bp), %ax
        movw %ax, 12(%bx)
        movw 4(%bp), %ax
        movw %ax, 14(%bx)
        movw %es, 16(%bx)
        movw 6(%bp), %ax
        movw %ax, 18(%bx)
        addw $10, %sp
        popw %es
        popw %ds
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        retl

// Interrupt entries for C++ handlers: slot n enters at HandlerEntries + 4 * n (push the
// slot, short jump). The common part saves the interrupted registers on the interrupted
// stack, all 32 bits of them and FS (the C++ code uses both, and an interrupt can come
// between any two of its instructions), moves to a stack of its own in the program's data
// segment (the interrupted SS may be DOS's or the BIOS's) and calls
// DispatchHandler(frame segment, frame offset), which reads and writes that frame. An entry
// while one is running returns at once.
        .globl HandlerEntries
HandlerEntries:
        .irp slot, 0, 1, 2, 3
        pushw $\slot
        jmp .Lhandler_common
        .endr

.Lhandler_common:
        pushw %ds
        pushw %es
        pushw %fs
        pushal                          // frame: edi esi ebp esp ebx edx ecx eax fs es ds slot ip cs flags
        cmpb $0, %cs:.Lhandler_busy
        jne .Lhandler_return
        movb $1, %cs:.Lhandler_busy
        movw %ss, %cs:.Lsaved_ss
        movl %esp, %cs:.Lsaved_esp
        movw %cs:ProgramDataSegment, %ax
        movw %ax, %ss
        movl $__handler_stack_top, %esp
        movw %ax, %ds
        movw %ax, %es
        cld
        movzwl %cs:.Lsaved_esp, %eax
        pushl %eax
        movzwl %cs:.Lsaved_ss, %eax
        pushl %eax
        calll DispatchHandler
        movw %cs:.Lsaved_ss, %ss
        movl %cs:.Lsaved_esp, %esp
        movb $0, %cs:.Lhandler_busy
.Lhandler_return:
        popal
        popw %fs
        popw %es
        popw %ds
        addw $2, %sp
        iret

// INT 24h for the whole run: keep the critical-error code (low byte of DI) and fail the call.
        .globl CriticalErrorEntry
CriticalErrorEntry:
        pushw %ds
        movw %cs:ProgramDataSegment, %ds
        movw %di, CriticalErrorCode
        popw %ds
        movb $3, %al
        iret

// INT 23h for the whole run: Ctrl-C during a DOS call is ignored, as the program's own
// guard ignores Ctrl-Break; DOS then goes on with the call.
        .globl CtrlCEntry
CtrlCEntry:
        iret

// The terminate address in the PSP: DOS jumps here once it has ended the program, however
// it ended (INT 21h 4Ch, a critical error's Abort, Ctrl-C), with its memory freed but not
// yet reused. RestoreMachine puts back what DOS does not; the parent's registers, stack and
// flags go on unchanged to the parent's terminate address.
        .globl TerminateEntry
TerminateEntry:
        pushf
        pushal
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        movw %ss, %cs:.Lparent_ss
        movl %esp, %cs:.Lparent_esp
        movw %cs:ProgramDataSegment, %ax
        movw %ax, %ss
        movl $__stack_top, %esp         // the program's stack is free now
        movw %ax, %ds
        movw %ax, %es
        cld
        calll RestoreMachineAtTermination
        cli
        movw %cs:.Lparent_ss, %ss
        movl %cs:.Lparent_esp, %esp
        popw %gs
        popw %fs
        popw %es
        popw %ds
        popal
        popf
        ljmp *%cs:ParentTerminateAddress

        .globl ParentTerminateAddress
ParentTerminateAddress: .long 0         // offset, then segment
.Lparent_ss:     .word 0
.Lparent_esp:    .long 0

// The data segment, where code that DOS or the BIOS enters can find it.
        .globl ProgramDataSegment
ProgramDataSegment: .word 0
.Lhandler_busy:  .byte 0
        .balign 2
.Lsaved_ss:      .word 0
.Lsaved_esp:     .long 0
