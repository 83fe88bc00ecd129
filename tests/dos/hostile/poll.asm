; A hostile program for the viewer area: a busy loop that reads the display status port for
; ever. Each read is a service, so the runaway bound never ends it: only a signal can.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     dx, 0x3DA
poll:   in      al, dx
        jmp     poll
