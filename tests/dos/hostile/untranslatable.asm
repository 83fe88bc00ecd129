; A hostile program for the viewer area: a far jump through a register, an encoding that the
; emulator cannot translate and on which it aborts the process.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        db      0xFF, 0xE8              ; JMP FAR AX, which no 8086 assembler will write
