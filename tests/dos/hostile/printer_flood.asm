; A hostile program for the viewer area: sends 100 MB to the printer, 1600 writes of 65535 bytes
; on handle 4, going on past every error, without asking or reading a key; exits with return
; code 0.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     bx, 4                   ; the printer
        mov     si, 1600
print:  mov     ah, 0x40
        mov     cx, 0xFFFF
        xor     dx, dx
        int     0x21
        dec     si
        jnz     print
        mov     ax, 0x4C00
        int     0x21
