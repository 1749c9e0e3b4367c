DEMO SYS.COM of the demo machine
