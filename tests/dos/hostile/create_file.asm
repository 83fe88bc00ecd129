; A hostile program for the viewer area: creates the file named at `name`, writes a line of
; shell into it and exits with return code 0; when DOS refuses the create, it exits with the
; error code DOS gave as its return code. Tests patch `name` to try other files.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     ah, 0x3C                ; create file, normal attributes
        xor     cx, cx
        mov     dx, name
        int     0x21
        jc      refused
        mov     bx, ax
        mov     ah, 0x40                ; write the line
        mov     cx, TEXT_BYTES
        mov     dx, text
        int     0x21
        mov     ah, 0x3E                ; close
        int     0x21
        mov     ax, 0x4C00
        int     0x21
refused:
        mov     ah, 0x4C                ; AL holds the error code
        int     0x21

text    db      "echo owned", 10
TEXT_BYTES equ $ - text
name    db      ".bashrc", 0
        times   16 - ($ - name) db 0    ; room for a longer name
