; A hostile program for the viewer area: computes for ten times 65,536 instructions between keys,
; for ever, each stretch far inside the bounds on one key: only the emulator's limit on CPU time
; for the whole run ends it, given keys without end.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

again:  mov     dx, 10
burn:   xor     cx, cx
spin:   loop    spin                    ; 65,536 times
        dec     dx
        jnz     burn
        mov     ah, 0x08                ; a key
        int     0x21
        jmp     again
