; A hostile program for the viewer area: five times, reads a key, creates the build's clone file
; X.TXT, writes the key into it and closes it; then exits with return code 0.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     si, 5
again:  mov     ah, 0x08                ; a key, into `key`
        int     0x21
        mov     [key], al
        mov     ah, 0x3C                ; create file, normal attributes
        xor     cx, cx
        mov     dx, name
        int     0x21
        mov     bx, ax
        mov     ah, 0x40                ; write the key
        mov     cx, 1
        mov     dx, key
        int     0x21
        mov     ah, 0x3E                ; close
        int     0x21
        dec     si
        jnz     again
        mov     ax, 0x4C00
        int     0x21

name    db      "X.TXT", 0
key     db      0
