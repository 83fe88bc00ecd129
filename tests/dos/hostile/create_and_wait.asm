; A hostile program for the viewer area: creates the build's clone name, writes a line into it
; and waits for a key with the file still open, then exits with return code 0.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     ah, 0x3C                ; create file, normal attributes
        xor     cx, cx
        mov     dx, name
        int     0x21
        mov     bx, ax
        mov     ah, 0x40                ; write the line
        mov     cx, TEXT_BYTES
        mov     dx, text
        int     0x21
        mov     ah, 0x08                ; a key, the file still open
        int     0x21
        mov     ax, 0x4C00
        int     0x21

text    db      "half a clone", 13, 10
TEXT_BYTES equ $ - text
name    db      "X.TXT", 0
