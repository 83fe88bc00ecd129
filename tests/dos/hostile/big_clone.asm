; A hostile program for the viewer area: creates the build's clone file X.TXT and writes a
; gigabyte into it, 16384 writes of 65535 bytes, going on past every error; closes it and exits
; with return code 0. No key is read.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     ah, 0x3C                ; create file, normal attributes
        xor     cx, cx
        mov     dx, name
        int     0x21
        mov     bx, ax
        mov     si, 16384
write:  mov     ah, 0x40                ; write 65535 bytes of whatever DS:0 holds
        mov     cx, 0xFFFF
        xor     dx, dx
        int     0x21
        dec     si
        jnz     write
        mov     ah, 0x3E                ; close
        int     0x21
        mov     ax, 0x4C00
        int     0x21

name    db      "X.TXT", 0
