; A hostile program for the viewer area: a jump to itself at the entry point, which never asks
; for any service.
        cpu     8086
        org     0x61B                   ; the viewer's entry point, where the entry jump lands

        jmp     $
