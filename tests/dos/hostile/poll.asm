; A hostile program for the viewer area: a busy loop that reads the display status port for
; ever, a service on every second instruction, and never a key: only a signal, the break key or
; the runaway bound ends it.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     dx, 0x3DA
poll:   in      al, dx
        jmp     poll
