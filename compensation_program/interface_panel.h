// INTERFACEP, the communication pop-up: settings, server history, TRY TO CONNECT, ACCEPT.
#pragma once

// One connection attempt with SEND and TRY TO CONNECT held off while it waits.
void ConnectSensorHeld();

int CBF_ButtonConnect(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
int CBF_ButtonTryToConnect(int panel, int control, int event, void* callbackData,
                           int eventData1, int eventData2);
int CBF_ButtonAccept(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int CBF_EditCommunicationProtocol(int panel, int control, int event, void* callbackData,
                                  int eventData1, int eventData2);
int CBF_EditSelectComPort(int panel, int control, int event, void* callbackData,
                          int eventData1, int eventData2);
int CBF_EditSelectBaudrate(int panel, int control, int event, void* callbackData,
                           int eventData1, int eventData2);
int CBF_StringIpAdress(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
int CBF_StringPortNumber(int panel, int control, int event, void* callbackData,
                         int eventData1, int eventData2);
int CBF_INTERFACEP(int panel, int event, void* callbackData, int eventData1, int eventData2);
