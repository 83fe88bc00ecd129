; A hostile program for the viewer area: a jump to itself at the entry point, which never asks
; for any service.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        jmp     $
