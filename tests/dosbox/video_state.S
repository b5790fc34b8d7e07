// VIDEO.COM: "VIDEO.COM set" switches to 40-column colour text (mode 1) with a cursor of
// lines 3-5 and puts 4D2Eh in the word at 0000:020Dh; "VIDEO.COM" prints the video mode,
// the cursor's start and end lines and that word in hex (as "01 0305 4D2E"), so that a
// test can see what a program left behind.
        .code16
        .text
        .globl _start
_start:
        cmpb $0, 0x80                   // the command tail's length
        je .Lprint
        movw $0x0001, %ax
        int $0x10
        movb $0x01, %ah
        movw $0x0305, %cx
        int $0x10
        xorw %ax, %ax
        movw %ax, %es
        movw $0x4D2E, %es:0x020D
        jmp .Lend
.Lprint:
        movb $0x0F, %ah
        int $0x10
        call PrintHexByte
        movb $' ', %dl
        movb $0x02, %ah
        int $0x21
        movb $0x03, %ah
        movb $0, %bh
        int $0x10
        pushw %cx
        movb %ch, %al
        call PrintHexByte
        popw %cx
        movb %cl, %al
        call PrintHexByte
        movb $' ', %dl
        movb $0x02, %ah
        int $0x21
        xorw %ax, %ax
        movw %ax, %es
        movw %es:0x020D, %cx
        pushw %cx
        movb %ch, %al
        call PrintHexByte
        popw %cx
        movb %cl, %al
        call PrintHexByte
        movw $.Lline_end, %dx
        movb $0x09, %ah
        int $0x21
.Lend:
        movw $0x4C00, %ax
        int $0x21

// AL as two hex digits on standard output.
PrintHexByte:
        pushw %ax
        shrb $4, %al
        call PrintHexDigit
        popw %ax
        andb $0x0F, %al
PrintHexDigit:
        movb %al, %dl
        addb $'0', %dl
        cmpb $'9', %dl
        jbe .Ldigit
        addb $('A' - '0' - 10), %dl
.Ldigit:
        movb $0x02, %ah
        int $0x21
        ret

.Lline_end:
        .ascii "\r\n$"
