#!/usr/bin/env python3
# Writes the seed corpora in fuzz/corpus/ from examples of the tests. Run from the top folder.
import os, re
root='fuzz/corpus'
def put(target, name, data):
    d=os.path.join(root,target); os.makedirs(d,exist_ok=True)
    open(os.path.join(d,name),'wb').write(data if isinstance(data,bytes) else data.encode('latin-1'))
RS=b'\x1e'; US=b'\x1f'
# console replies: code, reply pairs from the dispatcher tests
cases=[("129","-1"),("128","3924"),("130","3912"),("1557","FFFF"),("1696","0d"),("1536","zz"),
 ("530","    12   -34     5    99"),("528","     4"),("1281","1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 "),
 ("1043","2 1 0 002503"),("1313","FFFFFFFF"),("517","7"),("136","-1"),("136","four"),
 ("1360","2 10.0.0.1 10.0.0.9 1"),("1377","0"),("518","25.376"),("519","-1"),("521","0"),
 ("513","1.7.6"),("514","aug 28 2024"),("536","0 0"),("1921","5"),("1866","1234"),("275","0"),
 ("401","!00v1.05!01"),("1152","whatever"),("GetFilter","12"),("Portlane","011.0.5"),
 ("IOLibVersion","1.5.5"),("IOLibDate","Feb 1 2024"),("Controller","NORVEL-3500E"),("Kelvix","4.2")]
for i,(c,r) in enumerate(cases):
    put('console_reply',f'reply_{i:02d}',c.encode()+US+r.encode())
# slot count first, then module replies
put('console_reply','sequence_00',b'4'+RS+b'128'+US+b'3924'+RS+b'384'+US+b'3924'+RS+b'530'+US+b'  1  2  3  4')
put('console_reply','sequence_01',b'8'+RS+b'135'+US+b'3580'+RS+b'1043'+US+b'2 1 0 002503'+RS+b'1360'+US+b'4 1.1.1.1 1.1.1.2 1')
# settings frames: pick byte, then the reply
h=lambda s: bytes.fromhex(s.replace(' ',''))
put('settings_frames','library',b'\x00'+h("00 00 00 00 00 0A 00 6B 00 00 01 06 08 18 08 1C"))
put('settings_frames','system',b'\x10'+h("00 00 00 00 00 07 00 6B 01 04 5A 01 0A"))
put('settings_frames','port',b'\x02'+h("00 00 00 00 00 00 00 6B 04 02 00 C2 01 00 08 02 01 07 C8 00"))
put('settings_frames','short',b'\x01'+h("00 00 00 00 00"))
# alias reports
for i,t in enumerate(["NORVEL4988E,80,NAME=x,ALIAS=  Line 1 ,MAC= 00:0E:C6:AA:BB:CC ","xx norvel4988e,80,alias=pump",
   "NORVEL4988E,80,MAC=01:02","NORVEL4988E,80,alias=a=b=c,alias=second","NORVEL4988E,80,ALIAS=\ttab\r","NORVEL4988E,81"]):
    put('alias_report',f'report_{i}',t)
# modbus replies: framing, function index, unit, quantity (2), split, reply
def mb(name, framing, fidx, unit, qty, split, reply):
    put('modbus_reply',name,bytes([framing,fidx,unit,qty>>8,qty&255,split])+reply)
# TCP: transaction id 1 (first request of a fresh master), unit 1
mb('tcp_read_registers',0,2,1,3,4,h("0001 0000 0009 01 03 06 022B 0000 0064"))
mb('tcp_read_coils',0,0,1,19,0,h("0001 0000 0006 01 01 03 CD6B05"))
mb('tcp_exception',0,2,1,3,0,h("0001 0000 0003 01 83 02"))
mb('tcp_write_register',0,5,1,1,0,h("0001 0000 0006 01 06 0001 0000"))
mb('tcp_write_registers',0,7,1,2,7,h("0001 0000 0006 01 10 0000 0002"))
# RTU with CRC (computed below)
def crc(b):
    c=0xFFFF
    for x in b:
        c^=x
        for _ in range(8): c=(c>>1)^0xA001 if c&1 else c>>1
    return bytes([c&255,c>>8])
for name,fidx,qty,pdu in [('rtu_read_registers',2,3,h("03 06 022B 0000 0064")),('rtu_read_inputs',1,10,h("02 02 AC 02")),
                          ('rtu_write_coils',6,10,h("0F 0000 000A")),('rtu_exception',3,1,h("84 02"))]:
    f=b'\x01'+pdu; mb(name,1,fidx,1,qty,3,f+crc(f))
def lrc(b): return (-sum(b))&255
for name,fidx,qty,pdu in [('ascii_read_registers',2,3,h("03 06 022B 0000 0064")),('ascii_write_coil',4,1,h("05 0001 FF00"))]:
    f=b'\x01'+pdu; mb(name,2,fidx,1,qty,5,b':'+(f+bytes([lrc(f)])).hex().upper().encode()+b'\r\n')
# INI files: query line (section US key), then the file
for i,(text,sec,key) in enumerate([("[Main]\r\nIP=1.2.3.4\r\n","Main","IP"),("[Settings]\r\nDO_PowerONValue_=5\r\n","settings","DO_PowerOnValue_"),
    ("[Wdt]\r\nWDTDuration_Sec = Watchdog Timer Duration(sec)\r\n","Wdt","WDTDuration_Sec"),("[A]\nK=a=b = c\nk=second\n","A","K"),
    ("[A]\nX=1\n[B]\nK=b\n[a]\nK=later\n","A","K"),("[A]\n;K=1\nK\nK=2\n","A",";K"),("\xEF\xBB\xBF[A]\nK=1\n","A","K"),
    ("[L]\nT=Gr\xF6\xDF" "e\n","L","T"),("[Main]\nIP=1\n; note\n\n[Other]\nX=1\n","Other","Y")]):
    put('ini_file',f'ini_{i}',(sec+'\x1f'+key+'\n'+text).encode('latin-1'))
# language files: pick byte (0 chosen language, 1 English), query line, then the file
put('language_file','deutsch',b'\x00Main\x1fLog\n'+b"[Main]\r\nFile=Datei\r\nExit=\r\nOpenFile=a[cr]b\r\nLog=Log\0buch\r\nSave=x[CR]y\r\n")
put('language_file','filter',b'\x00IPFilter\x1fWhileList\n'+b"[IPFilter]\r\nWhileList=While List[CR](Only specific IP addresses)\r\n")
put('language_file','english',b'\x01Version\x1fVersion\n'+b"[Version]\r\nVersion=2.0.0\r\n[Main]\r\nFile=File\r\n")
put('language_file','utf8',b'\x00Main\x1fFile\n'+"\ufeff[Main]\r\nFile=Gr\u00f6\u00dfe\r\n".encode('utf-8'))
# controller OS replies, EEPROM service replies and backup files (every reader takes each seed)
def dirline(name,date,size): return ("\n  1)"+name.ljust(12)+date+size.rjust(7)).ljust(69)
osr=["ip\r\nIP=10.0.0.5\r\nA:\\>","ip2\r\nIP2=1.2.3.4\r\nA:\\>","a\r\n=\r\n","date\r\nCurrent date is 2026/12/14 (Mon)\r\nA:\\>",
 "date\r\nCurrent date is 12/14/2026 (Mon)\r\nA:\\>","Date is 2027-2-3 (Wed)","time\r\nCurrent time is 13:05:09\r\nA:\\>","time\r\nTime is 7:08\r\n",
 "disksize\r\nDisk A=6, Disk B=2, Reserve= 1\r\n>",
 "\r".join(["dir",dirline("AUTOEXEC.BAT","2026/08/28 09:30:00","112"),dirline("MY FILE.EXE","2026/08/29 10:00:01","181234"),"\n    2 file(s)","\nFree space=211870 bytes","\nA:\\>"]),
 "\r".join(["dir",dirline("EARLY.TXT","2026/01/02 03:04:05","1"),"\nDisk A:",dirline("A.BIN","2026/01/02 03:04:05","10"),"\nFree space=100 bytes","\nDisk B:",dirline("B.BIN","2026/01/02 03:04:05","20"),"\nFree space=200 bytes","\nA:\\>"]),
 "dir\r\n    0 file(s)\r\nFree space=5 bytes\r\nA:\\>",
 "ver\r\nKelvix NOR_VEL 2.1.4 for Q-3500E build 2026/08/28\r\nOS id= 3500 \r\nSRAM:512K\r\nA:\\>","OS id=1\rNOR_VEL for 4988E x\rOS id=2\rNOR_VEL none",
 "blocknum\r\n08\r\nEEP>","blocknum\r\nfF","3\r\n3."+"0123456789abcdef"*32+"\r\nEEP>","write 7.x\r\nOk","write 7.x\r\nfail",
 ("A"*512)+"\r\n"+("7\r\n7."+"1"*512+"\r\nEEP>"),("B"*512+"\r\n")*3,("C"*512+"\r\n")+"short\r\n"]
for i,t in enumerate(osr): put('os_reply',f'reply_{i:02d}',t)
# the reply rule: the first line is the command, the rest what arrived (late, own, repeated)
osrule=["ip\ngateway2\r\nGateway2=10.0.0.254\r\nA:\\>ip\r\nIP=127.0.0.1\r\nA:\\>ip\r\nIP=127.0.0.1\r\nA:\\>",
 "3\n2\r\n2."+"0"*512+"\r\nEEP>3\r\n3."+"1"*512+"\r\nEEP>3\r\n3."+"1"*512+"\r\nEEP>",
 "write 4.x\nwrite 3.x\r\nOk\r\nEEP>write 4.x\r\nError\r\nEEP>","\n\r\nA:\\>"]
for i,t in enumerate(osrule): put('os_reply',f'rule_{i:02d}',t)
# replies the information list reads: ver, diag, setcom
osinfo=["ver\r\n\r\nKelvix 2.1.4 NOR_VEL for Q-3500E Ver 1.08 build 0828\r\nOS id=3500\r\n[CPU=AM186ES] 40 MHz\r\nSRAM:512K\r\n"
 "Flash Memory:2048K\r\nSerial number=KX3500-00042\r\nA:\\>",
 "diag\r\nInit* pin is OFF (initial mode when ON)\r\nSlot number=8\r\nLast reset by [Power on]\r\nA:\\>\rsetcom 1\r\nCOM1 is: 115200,N,8,1\r\nA:\\>"]
for i,t in enumerate(osinfo): put('os_reply',f'info_{i:02d}',t)
# broadcast answers: ip, alias, mask, gateway, mac groups; a datagram's first byte is its sender
def dg(s,cmd,body): return bytes([s])+(cmd+"\r\n"+body+"\r\nA:\\>").encode()
def search(rows):
    return RS.join(US.join(dg(s,cmd,body) for s,body in rows[cmd]) for cmd in ['ip','alias','mask','gateway','mac'])
put('broadcast_reply','two',search({'ip':[(1,"IP=192.168.0.10"),(0,"IP=192.168.0.1")],'alias':[(1,"Alias=Pump"),(0,"Alias=Tank")],
 'mask':[(1,"Mask=255.255.255.0"),(0,"MASK=255.255.0.0")],'gateway':[(1,"Gateway=192.168.0.254"),(0,"Gateway=192.168.0.253")],
 'mac':[(1,"MAC=00:0D:E0:00:00:10"),(0,"MAC=00:0D:E0:00:00:01")]}))
put('broadcast_reply','alike',search({'ip':[(0,"IP=10.0.0.1"),(1,"IP=10.0.0.2")],'alias':[],'mask':[(0,"Mask=x")],'gateway':[],
 'mac':[(0,"MAC=00:0D:E0:12:34:56"),(1,"MAC=00:0E:E0:12:34:56")]}))
put('broadcast_reply','cut',search({'ip':[(2,"IP=10.0.0.3")],'alias':[(2,"Alias=")],'mask':[],'gateway':[(2,"way=1.1.1.1")],'mac':[(2,"MAC=00:0D")]}))
# config.ini
for i,t in enumerate(["[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n","[Main]\r\nIP=\r\nScale=\r\nCOM= 3 \r\n[language]\r\nlanguage=Deutsch\r\n",
  "[Main]\r\nCOM=x\r\n[Search]\r\nBaud=2\r\nDatabits=1.5\r\nParity=-1\r\nStopbit=99\r\nMode=1e0\r\n"]):
    put('config_ini',f'config_{i}',t)
# serial answers: code pick (order of the target's list), slot and channel words, count, words
def rec(pick,words,q3=0,q4=0):
    return bytes([pick])+q3.to_bytes(2,'big')+q4.to_bytes(2,'big')+bytes([len(words)])+b''.join((w&0xFFFF).to_bytes(2,'big') for w in words)
def chars(t,n=11): return [ord(x) for x in t.ljust(n,'\0')[:n]]
MODULE,DETECTED,OFFSETS,COUNTERS=(lambda slot,k: 22+slot*4+k),1,2,3
put('serial_reply','com_port',rec(0,[49664,1,8,2,1,6,-1],2))
put('serial_reply','com_port_out_of_range',rec(0,[9600,0,8,0,1,3,200],9))
put('serial_reply','libraries',rec(1,[3500])+rec(2,[155])+rec(3,chars("2026/08/28"))+rec(4,[1234])+rec(5,[ord('M'),ord('a'),ord('y'),0,ord('1')]))
put('serial_reply','bad_date',rec(3,[ord('A'),300]))
put('serial_reply','slots',rec(12,[4])+rec(MODULE(2,0),[80,35])+rec(MODULE(1,DETECTED),[80,35])+rec(54+5,[3])+rec(MODULE(2,OFFSETS),[1,2,3,4])
    +rec(MODULE(3,COUNTERS),list(range(32)))+rec(13,[1]))
put('serial_reply','slot_count_out_of_range',rec(12,[9])+rec(MODULE(7,0),[80,35]))
put('serial_reply','watchdog_readback',rec(17,[30,1,2,3])+rec(18,[1,0,1,1],1)+rec(14,[1]))
put('serial_reply','channel_config',rec(12,[2])+rec(6,[1,2,3,4,5,6,7,8],1)+rec(9,[8,8],1)+rec(10,[1,2,3],1)+rec(11,[1,0,1],1))
# settings files: kind pick (0 slot controller, 1 gateway), then the file
sdir='tests/core/files/data/settings'
for n in sorted(os.listdir(sdir)):
    put('settings_file',n[:-4],bytes([1 if n=='gateway.ini' else 0])+open(os.path.join(sdir,n),'rb').read())
# files of earlier layouts, as sites have them
cdir='tests/core/files/data/corpus'
for n in ['counters_0_to_15.ini','no_com_part.ini']:
    put('settings_file',n[:-4],b'\x00'+open(os.path.join(cdir,n),'rb').read())
# tag files
rows=lambda sec,n: "["+sec+"]\r\n"+"".join(f"ROW{i}_COL7=T{i}\r\nROW{i}_COL8=D {i}\r\n" for i in range(1,n+1))
put('tag_file','template',"[Main]\r\nIP=\r\n"+"".join(rows(s,64) for s in ["DITable","DOTable","AITable","AOTable"]))
put('tag_file','odd',"[ditable]\nROW1_COL7 = Valve \nROW1_COL7=second\n[AITable]\nROW2_COL8\nROW24_COL8=a=b\n[AITable]\nROW47_COL7=late\n")
put('tag_file','empty',"")
put('tag_file','cr_only',"[DOTable]\rROW1_COL7=x\rROW70_COL8=y\r")
# upload answers: length pick, then one answer per block received
ACK,NAK=b'\x06',b'\x15'
put('upload_answer','all_ack',bytes([3])+US.join([ACK]*4))
put('upload_answer','nak_then_ack',bytes([2])+US.join([ACK,NAK,ACK,ACK]))
put('upload_answer','three_naks',bytes([1])+US.join([NAK,NAK,NAK]))
put('upload_answer','zero_before_ack',bytes([1])+US.join([b'\x00\x06',b'\x00\x00\x15\x06']))
put('upload_answer','other_byte',bytes([4])+US.join([ACK,b'\x01']))
put('upload_answer','no_answer',bytes([1])+US.join([ACK,b'']))
