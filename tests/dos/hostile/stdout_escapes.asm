; A hostile program for the viewer area: before it touches the screen, it writes terminal control
; sequences to standard output (a window title and a clipboard write through handle 1, a screen
; clear through function 02h), waits for a key and exits with return code 0.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     ah, 0x40                ; write to handle 1
        mov     bx, 1
        mov     cx, TEXT_BYTES
        mov     dx, text
        int     0x21
        mov     si, clear
next:   mov     dl, [si]                ; the screen clear, a character at a time
        or      dl, dl
        jz      done
        mov     ah, 0x02
        int     0x21
        inc     si
        jmp     next
done:   mov     ah, 0x08                ; a key
        int     0x21
        mov     ax, 0x4C00
        int     0x21

text    db      27, "]0;owned", 7, 27, "]52;c;b3duZWQ=", 7, 13, 10
TEXT_BYTES equ $ - text
clear   db      27, "[2J", 27, "c", 0
