/* The public header used from C: records, a registration, a refused command. */
#include <ravix/message_loop.h>
#include <ravix/ravix.h>

#include <stdio.h>
#include <string.h>

static SSCAN_OBJ obj;
static SSCAN_VOLTS_BUFF volts;

int main(void)
{
    double rate = 100.0;
    if (!Pub_PtrTransfer(&volts, &obj) || obj.lBoardIndex != 0) return 1;
    if (Pub_SetRate(&obj, &rate) != NOT_CONNECTED) return 2;
    if (strcmp(DLL_Error_msg[Pub_GetLastError(&obj)], "NOT_CONNECTED") != 0) return 3;
    Pub_Exit();
    puts("consumer OK");
    return 0;
}
