; A hostile program for the viewer area: creates the build's clone file X.TXT 3000 times without
; closing it, then runs a far call through a register, an encoding on which the emulator aborts;
; after a first character on the screen, so that the terminal has been taken over by then.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     ax, 0xB800              ; an X at the top left of the colour screen
        mov     es, ax
        mov     byte [es:0], 'X'
        mov     si, 3000
create: mov     ah, 0x3C                ; create file, normal attributes
        xor     cx, cx
        mov     dx, name
        int     0x21
        dec     si
        jnz     create
        db      0xFF, 0xD8              ; CALL FAR AX, which no 8086 assembler will write

name    db      "X.TXT", 0
