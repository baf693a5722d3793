<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>AlertMessageBox</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Accept and close this message</source>
        <translation>Aceptar y cerrar este mensaje</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Close this message without going ahead</source>
        <translation>Cerrar este mensaje sin continuar</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Shows this help on the command-line options and exits.</source>
        <translation>Muestra esta ayuda sobre las opciones de la línea de órdenes y termina.</translation>
    </message>
    <message>
        <source>Shows the version and exits.</source>
        <translation>Muestra la versión y termina.</translation>
    </message>
    <message>
        <source>Writes the trace lines of every part of the program to the terminal.</source>
        <translation>Escribe en el terminal las líneas de traza de todas las partes del programa.</translation>
    </message>
    <message>
        <source>Controls PCR thermal cyclers attached over USB and keeps a library of their protocols.</source>
        <translation>Controla termocicladores de PCR conectados por USB y guarda una biblioteca de sus protocolos.</translation>
    </message>
    <message>
        <source>Library files to import. If Cyclora is already running, its window comes to the front and imports them.</source>
        <translation>Archivos de biblioteca que importar. Si Cyclora ya está en marcha, su ventana pasa al frente y los importa.</translation>
    </message>
    <message>
        <source>Publishes this start&apos;s machines and runs to the lab&apos;s MQTT broker at URL (mqtt://[user@]host[:port] or mqtts://...), with the password from CYCLORA_LAB_PASSWORD.</source>
        <translation>Publica las máquinas y las ejecuciones de este inicio en el broker MQTT del laboratorio en URL (mqtt://[usuario@]host[:puerto] o mqtts://...), con la contraseña de CYCLORA_LAB_PASSWORD.</translation>
    </message>
</context>
<context>
    <name>DataLogWriter</name>
    <message>
        <source>the data could not be written</source>
        <translation>no se pudieron escribir los datos</translation>
    </message>
</context>
<context>
    <name>DataPlotsForm</name>
    <message>
        <source>Sample Temperature (C):</source>
        <translation>Temperatura de la muestra (°C):</translation>
    </message>
    <message>
        <source>Lid Temperature (C):</source>
        <translation>Temperatura de la tapa (°C):</translation>
    </message>
    <message>
        <source>Block temperature plot</source>
        <translation>Gráfica de la temperatura del bloque</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Show</source>
        <translation>Mostrar</translation>
    </message>
</context>
<context>
    <name>KeepAwake</name>
    <message>
        <source>A thermal cycler run may be in progress</source>
        <translation>Puede haber una ejecución en curso en un termociclador</translation>
    </message>
</context>
<context>
    <name>LabBrokerConnection</name>
    <message>
        <source>the connection could not be made: %1</source>
        <translation>no se pudo establecer la conexión: %1</translation>
    </message>
    <message>
        <source>TLS failure: %1</source>
        <translation>fallo de TLS: %1</translation>
    </message>
    <message>
        <source>refused: %1</source>
        <translation>rechazado: %1</translation>
    </message>
    <message>
        <source>connection lost: %1</source>
        <translation>conexión perdida: %1</translation>
    </message>
    <message>
        <source>not reachable: %1</source>
        <translation>inalcanzable: %1</translation>
    </message>
    <message>
        <source>the host name is not known</source>
        <translation>no se conoce el nombre del servidor</translation>
    </message>
    <message>
        <source>the secure connection could not be set up</source>
        <translation>no se pudo establecer la conexión segura</translation>
    </message>
    <message>
        <source>the CA file %1 cannot be read</source>
        <translation>no se puede leer el archivo de CA %1</translation>
    </message>
    <message>
        <source>the broker&apos;s certificate is not trusted (check the CA file)</source>
        <translation>el certificado del bróker no es de confianza (compruebe el archivo de CA)</translation>
    </message>
    <message>
        <source>bad user name or password</source>
        <translation>usuario o contraseña incorrectos</translation>
    </message>
    <message>
        <source>not authorised (check the user name and password)</source>
        <translation>no autorizado (compruebe el usuario y la contraseña)</translation>
    </message>
    <message>
        <source>the broker&apos;s certificate is not trusted, or the broker does not speak TLS on this port</source>
        <translation>el certificado del bróker no es de confianza, o el bróker no usa TLS en este puerto</translation>
    </message>
    <message>
        <source>refused: bad user name or password</source>
        <translation>rechazado: usuario o contraseña incorrectos</translation>
    </message>
    <message>
        <source>refused: not authorised (check the user name and password)</source>
        <translation>rechazado: no autorizado (compruebe el usuario y la contraseña)</translation>
    </message>
    <message>
        <source>not reachable: the host name is not known</source>
        <translation>inalcanzable: no se conoce el nombre del servidor</translation>
    </message>
    <message>
        <source>TLS failure: the secure connection could not be set up</source>
        <translation>fallo de TLS: no se pudo establecer la conexión segura</translation>
    </message>
</context>
<context>
    <name>LabBrokerOption</name>
    <message>
        <source>The option %1 applies only to a new start of Cyclora, and Cyclora is already running: quit it and start it again with the option.</source>
        <translation>La opción %1 solo vale al iniciar Cyclora de nuevo, y Cyclora ya está abierto: ciérrelo y vuelva a iniciarlo con la opción.</translation>
    </message>
</context>
<context>
    <name>LabBrokerSettings</name>
    <message>
        <source>The broker address &quot;%1&quot; is not valid: %2. Give it as mqtt://[user@]host[:port] or mqtts://[user@]host[:port].</source>
        <translation>La dirección del bróker «%1» no es válida: %2. Indíquela como mqtt://[usuario@]servidor[:puerto] o mqtts://[usuario@]servidor[:puerto].</translation>
    </message>
    <message>
        <source>it must begin with mqtt:// or mqtts://</source>
        <translation>debe empezar por mqtt:// o mqtts://</translation>
    </message>
    <message>
        <source>it names no host</source>
        <translation>no indica ningún servidor</translation>
    </message>
    <message>
        <source>a password must not be given in it</source>
        <translation>no debe llevar contraseña</translation>
    </message>
    <message>
        <source>it must hold nothing after the port</source>
        <translation>no debe llevar nada después del puerto</translation>
    </message>
    <message>
        <source>the port must be from 1 to %1</source>
        <translation>el puerto debe ir de 1 a %1</translation>
    </message>
    <message>
        <source>no broker host is given</source>
        <translation>no se ha indicado el servidor del bróker</translation>
    </message>
    <message>
        <source>the host name &quot;%1&quot; is not valid</source>
        <translation>el nombre de servidor «%1» no es válido</translation>
    </message>
    <message>
        <source>the CA file %1 cannot be read</source>
        <translation>no se puede leer el archivo de CA %1</translation>
    </message>
</context>
<context>
    <name>LabConnectionCheck</name>
    <message>
        <source>Connected: the broker at %1 accepted the login.</source>
        <translation>Conectado: el bróker en %1 aceptó el inicio de sesión.</translation>
    </message>
    <message>
        <source>Not reachable: the broker at %1 could not be reached (%2).</source>
        <translation>Inalcanzable: no se pudo llegar al bróker en %1 (%2).</translation>
    </message>
    <message>
        <source>TLS failure: no secure connection to the broker at %1 could be set up (%2).</source>
        <translation>Fallo de TLS: no se pudo establecer una conexión segura con el bróker en %1 (%2).</translation>
    </message>
    <message>
        <source>Refused: the broker at %1 turned the login down (%2). Check the user name and password.</source>
        <translation>Rechazado: el bróker en %1 no aceptó el inicio de sesión (%2). Compruebe el usuario y la contraseña.</translation>
    </message>
    <message numerus="yes">
        <source>no answer within %n second(s)</source>
        <translation>
            <numerusform>sin respuesta en %n segundo</numerusform>
            <numerusform>sin respuesta en %n segundos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LabEvent</name>
    <message>
        <source>an unknown protocol</source>
        <translation>un protocolo desconocido</translation>
    </message>
    <message>
        <source>Run of %1 complete on %2 (PC %3).</source>
        <translation>Ejecución de %1 completada en %2 (PC %3).</translation>
    </message>
    <message>
        <source>Fault %1 on %2 (PC %3) during a run of %4.</source>
        <translation>Fallo %1 en %2 (PC %3) durante una ejecución de %4.</translation>
    </message>
    <message>
        <source>%1 (PC %2) was unplugged during a run of %3.</source>
        <translation>%1 (PC %2) se desconectó durante una ejecución de %3.</translation>
    </message>
    <message>
        <source>PC %1 went offline during a run of %2 on %3.</source>
        <translation>El PC %1 se quedó sin conexión durante una ejecución de %2 en %3.</translation>
    </message>
    <message>
        <source>%1 Event %2</source>
        <translation>%1 Evento %2</translation>
    </message>
</context>
<context>
    <name>LabLinkBridge</name>
    <message>
        <source>Lab link: connected to %1</source>
        <translation>Enlace con el laboratorio: conectado a %1</translation>
    </message>
    <message>
        <source>Lab link: not connected (%1)</source>
        <translation>Enlace con el laboratorio: sin conexión (%1)</translation>
    </message>
    <message numerus="yes">
        <source>%n state(s) waiting to be sent to the lab&apos;s broker</source>
        <translation>
            <numerusform>%n estado pendiente de enviar al bróker del laboratorio</numerusform>
            <numerusform>%n estados pendientes de enviar al bróker del laboratorio</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LabLinkController</name>
    <message>
        <source>No secret store runs on this desktop, so the password is not kept.</source>
        <translation>En este escritorio no funciona ningún almacén de secretos, así que la contraseña no se guarda.</translation>
    </message>
    <message>
        <source>The password is not in the desktop&apos;s secret store.</source>
        <translation>La contraseña no está en el almacén de secretos del escritorio.</translation>
    </message>
    <message>
        <source>Lab Link</source>
        <translation>Enlace con el laboratorio</translation>
    </message>
    <message>
        <source>Password of %1 on the lab&apos;s broker %2:</source>
        <translation>Contraseña de %1 en el bróker del laboratorio %2:</translation>
    </message>
    <message>
        <source>no password given</source>
        <translation>no se indicó la contraseña</translation>
    </message>
</context>
<context>
    <name>LabLinkDialog</name>
    <message>
        <source>Lab Link</source>
        <translation>Enlace con el laboratorio</translation>
    </message>
    <message>
        <source>Publish this PC&apos;s machines and runs to the lab&apos;s broker</source>
        <translation>Publicar las máquinas y ejecuciones de este PC en el bróker del laboratorio</translation>
    </message>
    <message>
        <source>broker.lab.example or 192.168.1.10</source>
        <translation>broker.lab.example o 192.168.1.10</translation>
    </message>
    <message>
        <source>Encrypted (TLS, mqtts)</source>
        <translation>Cifrado (TLS, mqtts)</translation>
    </message>
    <message>
        <source>The system&apos;s trusted certificates</source>
        <translation>Los certificados de confianza del sistema</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Elegir…</translation>
    </message>
    <message>
        <source>None: the broker lets anyone in</source>
        <translation>Ninguno: el bróker deja entrar a cualquiera</translation>
    </message>
    <message>
        <source>Broker host:</source>
        <translation>Servidor del bróker:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Puerto:</translation>
    </message>
    <message>
        <source>CA file:</source>
        <translation>Archivo de CA:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Usuario:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <source>PC name:</source>
        <translation>Nombre del PC:</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Probar la conexión</translation>
    </message>
    <message>
        <source>Publish past runs</source>
        <translation>Publicar ejecuciones pasadas</translation>
    </message>
    <message>
        <source>The password is kept in the desktop&apos;s secret store.</source>
        <translation>La contraseña se guarda en el almacén de secretos del escritorio.</translation>
    </message>
    <message>
        <source>No secret store runs on this desktop: the password is not kept, and Cyclora asks for it at each start.</source>
        <translation>En este escritorio no funciona ningún almacén de secretos: la contraseña no se guarda y Cyclora la pide en cada inicio.</translation>
    </message>
    <message>
        <source>Check the settings: %1.</source>
        <translation>Revise los ajustes: %1.</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Conectando con %1…</translation>
    </message>
    <message>
        <source>The run history could not be read or written, so no past runs are published.</source>
        <translation>No se pudo leer o escribir el historial de ejecuciones, así que no se publica ninguna ejecución pasada.</translation>
    </message>
    <message>
        <source>No past runs are left to publish.</source>
        <translation>No quedan ejecuciones pasadas por publicar.</translation>
    </message>
    <message numerus="yes">
        <source>%n past run(s) will be published as the link catches up.</source>
        <translation>
            <numerusform>Se publicará %n ejecución pasada a medida que el enlace se ponga al día.</numerusform>
            <numerusform>Se publicarán %n ejecuciones pasadas a medida que el enlace se ponga al día.</numerusform>
        </translation>
    </message>
    <message>
        <source>Switch the link on first: past runs go out through it.</source>
        <translation>Active primero el enlace: las ejecuciones pasadas se envían a través de él.</translation>
    </message>
    <message>
        <source>CA File</source>
        <translation>Archivo de CA</translation>
    </message>
    <message>
        <source>Certificates (*.crt *.pem *.cer);;All files (*)</source>
        <translation>Certificados (*.crt *.pem *.cer);;Todos los archivos (*)</translation>
    </message>
</context>
<context>
    <name>LabPublisher</name>
    <message>
        <source>not started</source>
        <translation>sin iniciar</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>conectando</translation>
    </message>
    <message>
        <source>switched off</source>
        <translation>desactivado</translation>
    </message>
</context>
<context>
    <name>LabServiceMain</name>
    <message>
        <source>the lab database cannot be used: %1</source>
        <translation>no se puede usar la base de datos del laboratorio: %1</translation>
    </message>
</context>
<context>
    <name>LabServiceOptions</name>
    <message>
        <source>The lab service: takes every run that the lab&apos;s Cyclora PCs publish to the MQTT broker into one database, and serves them over HTTP.</source>
        <translation>El servicio del laboratorio: reúne en una base de datos todas las ejecuciones que los PC con Cyclora del laboratorio publican en el broker MQTT, y las sirve por HTTP.</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>Muestra esta ayuda.</translation>
    </message>
    <message>
        <source>Shows the version.</source>
        <translation>Muestra la versión.</translation>
    </message>
    <message>
        <source>Where the runs are kept: an SQLite file (default %1) or postgresql://user@host[:port]/dbname, with the password from PGPASSWORD or ~/.pgpass.</source>
        <translation>Dónde se guardan las ejecuciones: un archivo SQLite (por omisión %1) o postgresql://usuario@servidor[:puerto]/base, con la contraseña de PGPASSWORD o ~/.pgpass.</translation>
    </message>
    <message>
        <source>Unexpected argument &quot;%1&quot;.</source>
        <translation>Argumento inesperado «%1».</translation>
    </message>
    <message>
        <source>The config file, whose keys are the long names of these options, with webhooks in a [webhooks] section and the broker&apos;s password as broker-password (default %1, read when it exists). The command line wins over it.</source>
        <translation>El archivo de configuración, cuyas claves son los nombres largos de estas opciones, con los webhooks en una sección [webhooks] y la contraseña del broker como broker-password (por omisión %1, leído si existe). La línea de órdenes prevalece sobre él.</translation>
    </message>
    <message>
        <source>The lab&apos;s MQTT broker, mqtt://[user@]host[:port] or mqtts://[user@]host[:port] (default %1). The password comes from %2 or the config file.</source>
        <translation>El broker MQTT del laboratorio, mqtt://[usuario@]servidor[:puerto] o mqtts://[usuario@]servidor[:puerto] (por omisión %1). La contraseña se toma de %2 o del archivo de configuración.</translation>
    </message>
    <message>
        <source>The certificate authority that signed an mqtts:// broker&apos;s certificate (default: the system&apos;s).</source>
        <translation>La autoridad de certificación que firmó el certificado de un broker mqtts:// (por omisión, las del sistema).</translation>
    </message>
    <message>
        <source>The address and port the web server listens on (default %1:%2, this computer only). Another computer&apos;s address needs --token-file, --tls-cert and --tls-key.</source>
        <translation>La dirección y el puerto en que escucha el servidor web (por omisión %1:%2, solo este ordenador). Una dirección alcanzable desde otros ordenadores requiere --token-file, --tls-cert y --tls-key.</translation>
    </message>
    <message>
        <source>A file holding the access token that the pages and the API ask for (at least %1 characters, such as the output of openssl rand -hex 32), readable by no one but its owner and group.</source>
        <translation>Un archivo con el token de acceso que piden las páginas y la API (de al menos %1 caracteres, como la salida de openssl rand -hex 32), que solo puedan leer su propietario y su grupo.</translation>
    </message>
    <message>
        <source>The web server&apos;s certificate (PEM): it then speaks HTTPS only.</source>
        <translation>El certificado del servidor web (PEM): con él, el servidor solo habla HTTPS.</translation>
    </message>
    <message>
        <source>The private key of --tls-cert (PEM).</source>
        <translation>La clave privada de --tls-cert (PEM).</translation>
    </message>
    <message>
        <source>Shares the writing of the runs&apos; states with the other instances of this group, through an MQTT shared subscription; each instance still serves the whole lab.</source>
        <translation>Reparte la escritura de los estados de las ejecuciones con las demás instancias de este grupo, mediante una suscripción compartida de MQTT; cada instancia sigue sirviendo todo el laboratorio.</translation>
    </message>
    <message>
        <source>Deletes the runs that ended more than this many days ago, with their states, at start and once a day (default: keeps every run).</source>
        <translation>Borra las ejecuciones que terminaron hace más de estos días, con sus estados, al arrancar y una vez al día (por omisión se guardan todas).</translation>
    </message>
    <message>
        <source>The config file %1 cannot be read: %2.</source>
        <translation>No se puede leer el archivo de configuración %1: %2.</translation>
    </message>
    <message>
        <source>The config file %1, line %2: %3.</source>
        <translation>El archivo de configuración %1, línea %2: %3.</translation>
    </message>
    <message>
        <source>a section&apos;s name must end with ]</source>
        <translation>el nombre de una sección debe terminar en ]</translation>
    </message>
    <message>
        <source>there is no section [%1]; the only one is [%2]</source>
        <translation>no existe la sección [%1]; la única es [%2]</translation>
    </message>
    <message>
        <source>a line must be key = value</source>
        <translation>una línea debe ser clave = valor</translation>
    </message>
    <message>
        <source>the webhook &quot;%1&quot; needs an http:// or https:// URL</source>
        <translation>el webhook «%1» necesita una URL http:// o https://</translation>
    </message>
    <message>
        <source>the webhook &quot;%1&quot; is named twice</source>
        <translation>el webhook «%1» aparece dos veces</translation>
    </message>
    <message>
        <source>there is no key &quot;%1&quot;</source>
        <translation>no existe la clave «%1»</translation>
    </message>
    <message>
        <source>the key &quot;%1&quot; is given twice</source>
        <translation>la clave «%1» aparece dos veces</translation>
    </message>
    <message>
        <source>The config file %1 holds the broker&apos;s password or webhook URLs, but others may read or write it (mode %2): make it readable by its owner and group only, with chmod 640 %1.</source>
        <translation>El archivo de configuración %1 contiene la contraseña del broker o URL de webhooks, pero otros pueden leerlo o escribirlo (modo %2): haga que solo lo lean su propietario y su grupo, con chmod 640 %1.</translation>
    </message>
    <message>
        <source>key &quot;%1&quot; (line %2)</source>
        <translation>clave «%1» (línea %2)</translation>
    </message>
    <message>
        <source>The config file %1, %2: %3</source>
        <translation>El archivo de configuración %1, %2: %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>the file %1 cannot be read</source>
        <translation>no se puede leer el archivo %1</translation>
    </message>
    <message>
        <source>a CA file is used only with an mqtts:// broker</source>
        <translation>un archivo de CA solo se usa con un broker mqtts://</translation>
    </message>
    <message>
        <source>the token file %1 cannot be read: %2</source>
        <translation>no se puede leer el archivo del token %1: %2</translation>
    </message>
    <message>
        <source>others may read or write the token file %1 (mode %2): make it readable by its owner only, with chmod 600 %1, or by its owner and the service&apos;s group, with chmod 0640 %1</source>
        <translation>otros pueden leer o escribir el archivo del token %1 (modo %2): haga que solo lo lea su propietario, con chmod 600 %1, o su propietario y el grupo del servicio, con chmod 0640 %1</translation>
    </message>
    <message>
        <source>the token file %1 is empty</source>
        <translation>el archivo del token %1 está vacío</translation>
    </message>
    <message>
        <source>the token in %1 may hold only letters, digits and the visible ASCII signs other than %, such as the output of openssl rand -hex 32</source>
        <translation>el token de %1 solo puede contener letras, cifras y los signos ASCII visibles salvo %, como la salida de openssl rand -hex 32</translation>
    </message>
    <message>
        <source>the token in %1 is %2 characters long; it must have at least %3, such as the output of openssl rand -hex 32</source>
        <translation>el token de %1 tiene %2 caracteres; debe tener al menos %3, como la salida de openssl rand -hex 32</translation>
    </message>
    <message>
        <source>--tls-cert and --tls-key go together: the web server needs both the certificate and its key.</source>
        <translation>--tls-cert y --tls-key van juntas: el servidor web necesita el certificado y su clave.</translation>
    </message>
    <message>
        <source>the listen address &quot;%1&quot; is not valid: give it as ADDR:PORT, such as 127.0.0.1:%2</source>
        <translation>la dirección de escucha «%1» no es válida: indíquela como DIRECCIÓN:PUERTO, por ejemplo 127.0.0.1:%2</translation>
    </message>
    <message>
        <source>the listen address &quot;%1&quot; is reachable from other computers: give an access token with --token-file, and a certificate with --tls-cert and --tls-key</source>
        <translation>la dirección de escucha «%1» es alcanzable desde otros ordenadores: indique un token de acceso con --token-file, y un certificado con --tls-cert y --tls-key</translation>
    </message>
    <message>
        <source>the listen address &quot;%1&quot; is reachable from other computers, where the access token is accepted only over HTTPS: give a certificate with --tls-cert and --tls-key</source>
        <translation>la dirección de escucha «%1» es alcanzable desde otros ordenadores, desde donde el token de acceso solo se acepta por HTTPS: indique un certificado con --tls-cert y --tls-key</translation>
    </message>
    <message>
        <source>the group name &quot;%1&quot; must be 1 to %2 letters, digits, &apos;.&apos;, &apos;_&apos; or &apos;-&apos;</source>
        <translation>el nombre de grupo «%1» debe tener de 1 a %2 letras, cifras, «.», «_» o «-»</translation>
    </message>
    <message>
        <source>the number of days to keep, &quot;%1&quot;, must be a whole number from 0 (keep every run) to %2</source>
        <translation>el número de días que se guardan, «%1», debe ser un número entero de 0 (guardar todas las ejecuciones) a %2</translation>
    </message>
</context>
<context>
    <name>LabStoreSettings</name>
    <message>
        <source>The database &quot;%1&quot; is not valid: %2. Give a file name, or postgresql://user@host[:port]/dbname.</source>
        <translation>La base de datos «%1» no es válida: %2. Indique un nombre de archivo, o postgresql://usuario@servidor[:puerto]/base.</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>está vacía</translation>
    </message>
    <message>
        <source>only files and postgresql:// are known</source>
        <translation>solo se admiten archivos y postgresql://</translation>
    </message>
    <message>
        <source>a password must not be given in it (use PGPASSWORD or ~/.pgpass)</source>
        <translation>no debe llevar contraseña (use PGPASSWORD o ~/.pgpass)</translation>
    </message>
    <message>
        <source>it names no host</source>
        <translation>no indica ningún servidor</translation>
    </message>
    <message>
        <source>it names no user</source>
        <translation>no indica ningún usuario</translation>
    </message>
    <message>
        <source>it must name one database after the host</source>
        <translation>debe indicar una base de datos tras el servidor</translation>
    </message>
    <message>
        <source>it must hold nothing after the database</source>
        <translation>no debe llevar nada tras la base de datos</translation>
    </message>
    <message>
        <source>the port must be from 1 to %1</source>
        <translation>el puerto debe ir de 1 a %1</translation>
    </message>
</context>
<context>
    <name>MachineSettingsWidget</name>
    <message>
        <source>Serial Number: %1</source>
        <translation>Número de serie: %1</translation>
    </message>
    <message>
        <source>Firmware Version: %1.%2</source>
        <translation>Versión del firmware: %1.%2</translation>
    </message>
    <message>
        <source>Another machine with this serial number is also named &quot;%1&quot;, so Cyclora cannot tell their runs apart. Give this machine a name of its own above and press Update.</source>
        <translation>Otra máquina con este número de serie también se llama &quot;%1&quot;, así que Cyclora no puede distinguir sus ejecuciones. Dé a esta máquina un nombre propio arriba y pulse Actualizar.</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Olvidar</translation>
    </message>
    <message>
        <source>Go back to the default rates; learn again only from runs after this</source>
        <translation>Volver a las velocidades predeterminadas; aprender de nuevo solo de las ejecuciones posteriores</translation>
    </message>
    <message>
        <source>Heating and cooling %1 °C/s (the default), until learned from a complete run</source>
        <translation>Calentamiento y enfriamiento a %1 °C/s (predeterminado), hasta aprenderlos de una ejecución completa</translation>
    </message>
    <message>
        <source>Heating %1 °C/s, cooling %2 °C/s, learned from 1 run</source>
        <translation>Calentamiento %1 °C/s, enfriamiento %2 °C/s, aprendido de 1 ejecución</translation>
    </message>
    <message>
        <source>Heating %1 °C/s, cooling %2 °C/s, learned from %3 runs</source>
        <translation>Calentamiento %1 °C/s, enfriamiento %2 °C/s, aprendido de %3 ejecuciones</translation>
    </message>
</context>
<context>
    <name>MachineSettingsWidgetLayout</name>
    <message>
        <source>Machine Name:</source>
        <translation>Nombre de la máquina:</translation>
    </message>
    <message>
        <source>Machine Details</source>
        <translation>Datos de la máquina</translation>
    </message>
    <message>
        <source>Send the new name to the machine</source>
        <translation>Enviar el nombre nuevo a la máquina</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Actualizar</translation>
    </message>
</context>
<context>
    <name>PCRControlWidget</name>
    <message>
        <source>Data</source>
        <translation>Datos</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocolo</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>ends about %1</source>
        <translation>termina hacia las %1</translation>
    </message>
</context>
<context>
    <name>PCRControlWidgetLayout</name>
    <message>
        <source>Protocol name:</source>
        <translation>Nombre del protocolo:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Estado:</translation>
    </message>
    <message>
        <source>Step Details</source>
        <translation>Detalles del paso</translation>
    </message>
    <message>
        <source>Start or resume the run</source>
        <translation>Iniciar o reanudar la ejecución</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Iniciar</translation>
    </message>
    <message>
        <source>Pause the run</source>
        <translation>Pausar la ejecución</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Reset the machine for a new run</source>
        <translation>Reiniciar la máquina para una nueva ejecución</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reiniciar</translation>
    </message>
    <message>
        <source>Stop the run</source>
        <translation>Detener la ejecución</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>Tiempo transcurrido</translation>
    </message>
    <message>
        <source>Run progress</source>
        <translation>Progreso de la ejecución</translation>
    </message>
    <message>
        <source>Estimated remaining time</source>
        <translation>Tiempo restante estimado</translation>
    </message>
    <message>
        <source>Expected end</source>
        <translation>Fin previsto</translation>
    </message>
</context>
<context>
    <name>PCRGui</name>
    <message>
        <source>&lt;br&gt;&lt;br&gt;Device disconnected, please replug USB&lt;br&gt;</source>
        <translation>&lt;br&gt;&lt;br&gt;La máquina se ha desconectado; vuelva a conectar el cable USB&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;style&gt;a:link {color: #069ed7}&lt;/style&gt;&lt;body&gt;&lt;br&gt;&lt;br&gt;Your Cyclora device is not supported by this software version. Please download an updated software version from &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt; or contact &lt;a href=&quot;%3&quot;&gt;%4&lt;/a&gt;.&lt;br&gt;&lt;/body&gt;</source>
        <translation>&lt;style&gt;a:link {color: #069ed7}&lt;/style&gt;&lt;body&gt;&lt;br&gt;&lt;br&gt;Esta versión del programa no admite su máquina Cyclora. Descargue una versión actualizada desde &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt; o escriba a &lt;a href=&quot;%3&quot;&gt;%4&lt;/a&gt;.&lt;br&gt;&lt;/body&gt;</translation>
    </message>
    <message>
        <source>The working library could not be read:</source>
        <translation>No se pudo leer la biblioteca de trabajo:</translation>
    </message>
    <message>
        <source>The unreadable file was kept as</source>
        <translation>El archivo ilegible se ha conservado como</translation>
    </message>
    <message>
        <source>The unreadable file could not be copied aside, so it is left as it is; the library will be saved as</source>
        <translation>No se pudo apartar una copia del archivo ilegible, así que se deja tal como está; la biblioteca se guardará como</translation>
    </message>
    <message>
        <source>The file is left as it is and nothing is written over it; the library will be saved as</source>
        <translation>El archivo se deja tal como está y no se escribe nada encima; la biblioteca se guardará como</translation>
    </message>
    <message>
        <source>When the last session ended, the library could not be saved to the working file. It was written to</source>
        <translation>Al terminar la sesión anterior no se pudo guardar la biblioteca en el archivo de trabajo. Se escribió en</translation>
    </message>
    <message>
        <source>Import it from the File menu to get those protocols back.</source>
        <translation>Impórtela desde el menú Archivo para recuperar esos protocolos.</translation>
    </message>
    <message>
        <source>The library could not be saved to</source>
        <translation>No se pudo guardar la biblioteca en</translation>
    </message>
    <message>
        <source>The file there was left as it was. Cyclora tries again at the next change.</source>
        <translation>El archivo que había allí no se ha modificado. Cyclora lo volverá a intentar con el próximo cambio.</translation>
    </message>
    <message>
        <source>Loading Cyclora</source>
        <translation>Cargando Cyclora</translation>
    </message>
    <message>
        <source>Select Machine</source>
        <translation>Elegir máquina</translation>
    </message>
    <message>
        <source>Save data</source>
        <translation>Guardar datos</translation>
    </message>
    <message>
        <source>The data could not be saved to</source>
        <translation>No se pudieron guardar los datos en</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Guardar archivo</translation>
    </message>
    <message>
        <source>The library could not be exported to</source>
        <translation>No se pudo exportar la biblioteca a</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Abrir archivo</translation>
    </message>
    <message>
        <source>The library %1 could not be read:</source>
        <translation>No se pudo leer la biblioteca %1:</translation>
    </message>
    <message>
        <source>The file there was left as it was.</source>
        <translation>El archivo que había allí no se ha modificado.</translation>
    </message>
    <message>
        <source>OK closes Cyclora anyway, and the changes since the last save are lost. Cancel keeps Cyclora open, so that you can free the disk or export the library.</source>
        <translation>Aceptar cierra Cyclora de todos modos y se pierden los cambios hechos desde la última vez que se guardó. Cancelar deja Cyclora abierto para que pueda liberar espacio en el disco o exportar la biblioteca.</translation>
    </message>
    <message>
        <source>The upload did not take.</source>
        <translation>La carga no se completó.</translation>
    </message>
    <message>
        <source>Importing protocols…</source>
        <translation>Importando protocolos…</translation>
    </message>
    <message>
        <source>Two machines without a serial number are both named &quot;%1&quot;.</source>
        <translation>Dos máquinas sin número de serie se llaman ambas &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Two machines with the serial number %1 are both named &quot;%2&quot;.</source>
        <translation>Dos máquinas con el número de serie %1 se llaman ambas &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>Cyclora cannot tell their runs apart from one session to the next. Give each a name of its own on its Settings page.</source>
        <translation>Cyclora no puede distinguir sus ejecuciones de una sesión a la siguiente. Dé a cada una un nombre propio en su página de Ajustes.</translation>
    </message>
    <message>
        <source>There is no library file %1.</source>
        <translation>No existe el archivo de biblioteca %1.</translation>
    </message>
    <message>
        <source>Running now: %1. The machines carry on with their runs without Cyclora; the runs are recorded again once Cyclora is started again.</source>
        <translation>En marcha: %1. Las máquinas siguen con sus ejecuciones sin Cyclora; las ejecuciones se vuelven a registrar en cuanto se inicie Cyclora de nuevo.</translation>
    </message>
    <message>
        <source>The runs on %2 are not all written to the run history yet: %1 states wait, because %3. Closing writes them to a file beside the run history, and the next start adds them to it.</source>
        <translation>Las ejecuciones de %2 aún no están escritas del todo en el historial de ejecuciones: esperan %1 estados, porque %3. Al cerrar se escriben en un archivo junto al historial, y el próximo inicio los añade a él.</translation>
    </message>
    <message>
        <source>OK closes Cyclora anyway. Cancel keeps Cyclora open.</source>
        <translation>Aceptar cierra Cyclora de todos modos. Cancelar mantiene Cyclora abierto.</translation>
    </message>
    <message>
        <source>The run states could not be written anywhere, and are lost:</source>
        <translation>Los estados de las ejecuciones no se pudieron escribir en ningún sitio y se han perdido:</translation>
    </message>
    <message>
        <source>The run states could not be written beside the run history either, so they were written to %1. The next start adds them to the run history.</source>
        <translation>Los estados de las ejecuciones tampoco se pudieron escribir junto al historial de ejecuciones, así que se escribieron en %1. El próximo inicio los añade al historial.</translation>
    </message>
    <message>
        <source>The protocols read before the error (%1) are in the library.</source>
        <translation>Los protocolos leídos antes del error (%1) están en la biblioteca.</translation>
    </message>
    <message>
        <source>No protocol could be read before the error.</source>
        <translation>No se pudo leer ningún protocolo antes del error.</translation>
    </message>
    <message>
        <source>The protocols read before the error (%1) were added.</source>
        <translation>Se han añadido los protocolos leídos antes del error (%1).</translation>
    </message>
    <message>
        <source>No protocol was added.</source>
        <translation>No se ha añadido ningún protocolo.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>y %1 más</translation>
    </message>
    <message>
        <source>A machine holds protocol names in Latin-1 characters only. Names in %1 that hold other characters will change as they are imported: each such character becomes &quot;?&quot;, and a zero character is left out. Names that change: %2.</source>
        <translation>Una máquina solo guarda nombres de protocolo con caracteres Latin-1. Los nombres de %1 que tienen otros caracteres cambiarán al importarlos: cada uno de esos caracteres pasa a ser &quot;?&quot;, y un carácter cero se omite. Nombres que cambian: %2.</translation>
    </message>
    <message>
        <source>OK imports the protocols under these names. Cancel imports nothing.</source>
        <translation>Aceptar importa los protocolos con estos nombres. Cancelar no importa nada.</translation>
    </message>
    <message>
        <source>Protocols of the working library whose name an earlier protocol already had: %1. Each was given a number after its name, as in &quot;Mix (2)&quot;, so that every name in the library is its own.</source>
        <translation>Protocolos de la biblioteca de trabajo cuyo nombre ya tenía un protocolo anterior: %1. Cada uno ha recibido un número tras su nombre, como en &quot;Mix (2)&quot;, para que cada nombre de la biblioteca sea único.</translation>
    </message>
    <message>
        <source>Comma separated values (*.csv)</source>
        <translation>Valores separados por comas (*.csv)</translation>
    </message>
    <message>
        <source>Protocol libraries (*.plf)</source>
        <translation>Bibliotecas de protocolos (*.plf)</translation>
    </message>
    <message>
        <source>The data was saved to %1.</source>
        <translation>Los datos se guardaron en %1.</translation>
    </message>
    <message>
        <source>Fault</source>
        <translation>Fallo</translation>
    </message>
    <message>
        <source>The user guide was not found. The Cyclora package installs it as %1.</source>
        <translation>No se encontró la guía del usuario. El paquete de Cyclora la instala como %1.</translation>
    </message>
    <message>
        <source>The user guide could not be opened: no program of the desktop opened %1.</source>
        <translation>No se pudo abrir la guía del usuario: ningún programa del escritorio abrió %1.</translation>
    </message>
</context>
<context>
    <name>PCRGuiUI</name>
    <message>
        <source>Protocol Library</source>
        <translation>Biblioteca</translation>
    </message>
    <message>
        <source>Send the selected protocol to a machine</source>
        <translation>Enviar el protocolo seleccionado a una máquina</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Start Logging</source>
        <translation>Iniciar registro</translation>
    </message>
    <message>
        <source>Stop Logging</source>
        <translation>Detener registro</translation>
    </message>
    <message>
        <source>&amp;Save Data</source>
        <translation>&amp;Guardar datos</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>&amp;Export Program Library</source>
        <translation>&amp;Exportar biblioteca de protocolos</translation>
    </message>
    <message>
        <source>&amp;Import</source>
        <translation>&amp;Importar</translation>
    </message>
    <message>
        <source>Run &amp;History…</source>
        <translation>&amp;Historial de ejecuciones…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>&amp;Lab Link…</source>
        <translation>Enlace con el &amp;laboratorio…</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ay&amp;uda</translation>
    </message>
    <message>
        <source>&amp;User Guide</source>
        <translation>&amp;Guía del usuario</translation>
    </message>
    <message>
        <source>&amp;About Cyclora</source>
        <translation>&amp;Acerca de Cyclora</translation>
    </message>
</context>
<context>
    <name>PCRVisualizer</name>
    <message>
        <source>Sample temperature</source>
        <translation>Temperatura de la muestra</translation>
    </message>
    <message>
        <source>Time (hh:mm:ss)</source>
        <translation>Tiempo (hh:mm:ss)</translation>
    </message>
    <message>
        <source>Temp. °C</source>
        <translation>Temp. °C</translation>
    </message>
</context>
<context>
    <name>ProgramExporter</name>
    <message>
        <source>The file cannot be opened for reading.</source>
        <translation>No se puede abrir el archivo para leerlo.</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>El archivo no existe.</translation>
    </message>
    <message>
        <source>It is a folder, not a library file.</source>
        <translation>Es una carpeta, no un archivo de biblioteca.</translation>
    </message>
    <message>
        <source>It is not a regular file but a pipe, a device or a socket, which a library never is.</source>
        <translation>No es un archivo normal sino una tubería, un dispositivo o un socket, y una biblioteca nunca lo es.</translation>
    </message>
    <message>
        <source>%1 is too large to be a protocol library</source>
        <translation>%1 es demasiado grande para ser una biblioteca de protocolos</translation>
    </message>
    <message>
        <source>The file holds no protocols, so nothing was imported.</source>
        <translation>El archivo no contiene protocolos, así que no se ha importado nada.</translation>
    </message>
</context>
<context>
    <name>ProgramLibrary</name>
    <message>
        <source>Delete Protocol</source>
        <translation>Eliminar protocolo</translation>
    </message>
    <message>
        <source>Delete the protocol &quot;%1&quot; from the library?
This cannot be undone.</source>
        <translation>¿Eliminar el protocolo «%1» de la biblioteca?
No se puede deshacer.</translation>
    </message>
</context>
<context>
    <name>ProgramLibraryLayout</name>
    <message>
        <source>Protocols</source>
        <translation>Protocolos</translation>
    </message>
    <message>
        <source>Add a new protocol to the library</source>
        <translation>Añadir un protocolo nuevo a la biblioteca</translation>
    </message>
    <message>
        <source>New Protocol</source>
        <translation>Nuevo protocolo</translation>
    </message>
    <message>
        <source>Add a copy of the protocol being edited</source>
        <translation>Añadir una copia del protocolo que se está editando</translation>
    </message>
    <message>
        <source>Make Copy</source>
        <translation>Duplicar</translation>
    </message>
    <message>
        <source>Delete the selected protocol from the library</source>
        <translation>Eliminar de la biblioteca el protocolo seleccionado</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Save the edited protocol in the library</source>
        <translation>Guardar en la biblioteca el protocolo editado</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Drop the changes and show the saved protocol again</source>
        <translation>Descartar los cambios y volver a mostrar el protocolo guardado</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>ProgrammingWidget</name>
    <message>
        <source>PCR</source>
        <translation>PCR</translation>
    </message>
    <message>
        <source>Linear Ramp</source>
        <translation>Rampa lineal</translation>
    </message>
    <message>
        <source>Heat Block</source>
        <translation>Bloque térmico</translation>
    </message>
</context>
<context>
    <name>ProgrammingWidgetLayout</name>
    <message>
        <source>Protocol Type</source>
        <translation>Tipo de protocolo</translation>
    </message>
    <message>
        <source>The kind of protocol: PCR, linear ramp or heat block</source>
        <translation>El tipo de protocolo: PCR, rampa lineal o bloque térmico</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>Warning</source>
        <translation>Aviso</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Its window was brought to the front.</source>
        <translation>Se ha traído su ventana al frente.</translation>
    </message>
    <message>
        <source>It did not answer.</source>
        <translation>No ha respondido.</translation>
    </message>
    <message>
        <source>Its window was brought to the front to import the files.</source>
        <translation>Su ventana pasó al frente para importar los archivos.</translation>
    </message>
</context>
<context>
    <name>RunEvents</name>
    <message>
        <source>The machine has lost power; the run is halted.</source>
        <translation>La máquina se ha quedado sin alimentación; la ejecución está detenida.</translation>
    </message>
    <message>
        <source>Block temperature error: the block is too cold.</source>
        <translation>Error de temperatura del bloque: el bloque está demasiado frío.</translation>
    </message>
    <message>
        <source>Lid temperature error: the lid is too cold.</source>
        <translation>Error de temperatura de la tapa: la tapa está demasiado fría.</translation>
    </message>
    <message>
        <source>Block heater error: the block heats too slowly.</source>
        <translation>Error del calefactor del bloque: el bloque se calienta demasiado despacio.</translation>
    </message>
    <message>
        <source>Lid heater error: the lid heats too slowly.</source>
        <translation>Error del calefactor de la tapa: la tapa se calienta demasiado despacio.</translation>
    </message>
    <message>
        <source>Block temperature error: the block is too hot.</source>
        <translation>Error de temperatura del bloque: el bloque está demasiado caliente.</translation>
    </message>
    <message>
        <source>Lid temperature error: the lid is too hot.</source>
        <translation>Error de temperatura de la tapa: la tapa está demasiado caliente.</translation>
    </message>
    <message>
        <source>The machine reports fault %1.</source>
        <translation>La máquina informa del fallo %1.</translation>
    </message>
    <message>
        <source>Run complete</source>
        <translation>Ejecución completada</translation>
    </message>
    <message>
        <source>Power lost</source>
        <translation>Sin alimentación</translation>
    </message>
    <message>
        <source>Machine fault</source>
        <translation>Fallo de la máquina</translation>
    </message>
    <message>
        <source>Machine unplugged</source>
        <translation>Máquina desconectada</translation>
    </message>
    <message>
        <source>The run has finished.</source>
        <translation>La ejecución ha terminado.</translation>
    </message>
    <message>
        <source>The machine was unplugged during a run.</source>
        <translation>La máquina se desconectó durante una ejecución.</translation>
    </message>
    <message>
        <source>Check the machine&apos;s power supply; the run goes on when the power comes back.</source>
        <translation>Compruebe la alimentación de la máquina; la ejecución continúa cuando vuelva la corriente.</translation>
    </message>
    <message>
        <source>The run must be started again; if the error comes back, have the machine repaired.</source>
        <translation>Hay que iniciar la ejecución de nuevo; si el error vuelve, haga reparar la máquina.</translation>
    </message>
    <message>
        <source>The run must be started again.</source>
        <translation>Hay que iniciar la ejecución de nuevo.</translation>
    </message>
    <message>
        <source>Power back</source>
        <translation>Alimentación restablecida</translation>
    </message>
    <message>
        <source>The power was off for %1; the run has resumed where it stopped.</source>
        <translation>La alimentación estuvo cortada durante %1; la ejecución se ha reanudado donde se detuvo.</translation>
    </message>
    <message>
        <source>The power was off for %1.</source>
        <translation>La alimentación estuvo cortada durante %1.</translation>
    </message>
</context>
<context>
    <name>RunHistoryModel</name>
    <message>
        <source>Machine</source>
        <translation>Máquina</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocolo</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Inicio</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duración</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Resultado</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Bloque</translation>
    </message>
    <message>
        <source>%1 (estimated %2)</source>
        <translation>%1 (estimado %2)</translation>
    </message>
</context>
<context>
    <name>RunHistoryWindow</name>
    <message>
        <source>Run History</source>
        <translation>Historial de ejecuciones</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>Exportar CSV</translation>
    </message>
    <message>
        <source>Save the run&apos;s temperatures as a comma-separated file</source>
        <translation>Guardar las temperaturas de la ejecución en un archivo de valores separados por comas</translation>
    </message>
    <message>
        <source>Export Protocol</source>
        <translation>Exportar protocolo</translation>
    </message>
    <message>
        <source>Save the run&apos;s protocol as a library file</source>
        <translation>Guardar el protocolo de la ejecución como archivo de biblioteca</translation>
    </message>
    <message>
        <source>Add to Library</source>
        <translation>A la biblioteca</translation>
    </message>
    <message>
        <source>Add the run&apos;s protocol to the library</source>
        <translation>Añadir el protocolo de la ejecución a la biblioteca</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Delete the selected runs from the history</source>
        <translation>Eliminar del historial las ejecuciones seleccionadas</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>Ejecuciones</translation>
    </message>
    <message>
        <source>The run history cannot be read, because %1.</source>
        <translation>No se puede leer el historial de ejecuciones: %1.</translation>
    </message>
    <message>
        <source>Save data</source>
        <translation>Guardar datos</translation>
    </message>
    <message>
        <source>The run&apos;s data was saved to %1.</source>
        <translation>Los datos de la ejecución se guardaron en %1.</translation>
    </message>
    <message>
        <source>The data could not be saved to</source>
        <translation>No se pudieron guardar los datos en</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Guardar archivo</translation>
    </message>
    <message>
        <source>Protocol library (*.plf)</source>
        <translation>Biblioteca de protocolos (*.plf)</translation>
    </message>
    <message>
        <source>The run&apos;s protocol was saved to %1.</source>
        <translation>El protocolo de la ejecución se guardó en %1.</translation>
    </message>
    <message>
        <source>The protocol could not be saved to</source>
        <translation>No se pudo guardar el protocolo en</translation>
    </message>
    <message>
        <source>The run&apos;s protocol could not be read.</source>
        <translation>No se pudo leer el protocolo de la ejecución.</translation>
    </message>
    <message>
        <source>The protocol %1 was added to the library.</source>
        <translation>Se añadió el protocolo %1 a la biblioteca.</translation>
    </message>
    <message>
        <source>Delete the selected run from the run history?</source>
        <translation>¿Eliminar del historial la ejecución seleccionada?</translation>
    </message>
    <message>
        <source>Delete the %1 selected runs from the run history?</source>
        <translation>¿Eliminar del historial las %1 ejecuciones seleccionadas?</translation>
    </message>
    <message>
        <source>Their data cannot be brought back.</source>
        <translation>Sus datos no se podrán recuperar.</translation>
    </message>
    <message>
        <source>Runs still in progress are kept.</source>
        <translation>Las ejecuciones que siguen en curso se conservan.</translation>
    </message>
    <message>
        <source>The runs could not be deleted, because %1.</source>
        <translation>No se pudieron eliminar las ejecuciones: %1.</translation>
    </message>
    <message>
        <source>1 run was deleted.</source>
        <translation>Se eliminó 1 ejecución.</translation>
    </message>
    <message>
        <source>%1 runs were deleted.</source>
        <translation>Se eliminaron %1 ejecuciones.</translation>
    </message>
    <message>
        <source>Close Run</source>
        <translation>Cerrar ejecución</translation>
    </message>
    <message>
        <source>End the selected runs that no machine is recording now, as interrupted</source>
        <translation>Terminar como interrumpidas las ejecuciones seleccionadas que ninguna máquina está registrando ahora</translation>
    </message>
    <message>
        <source>The selected run is marked as running, but no machine attached now is recording it. Close it with Close Run (right-click the list), or delete it.</source>
        <translation>La ejecución seleccionada figura como En marcha, pero ninguna máquina conectada ahora la está registrando. Ciérrela con Cerrar ejecución (clic derecho en la lista) o elimínela.</translation>
    </message>
    <message>
        <source>The run could not be closed, because %1.</source>
        <translation>No se pudo cerrar la ejecución, porque %1.</translation>
    </message>
    <message>
        <source>1 run was closed as interrupted.</source>
        <translation>Se cerró 1 ejecución como interrumpida.</translation>
    </message>
    <message>
        <source>%1 runs were closed as interrupted.</source>
        <translation>Se cerraron %1 ejecuciones como interrumpidas.</translation>
    </message>
    <message>
        <source>The run history %1 can be read but not written, because %2. The runs below are shown read-only, and nothing new is recorded in it until it can be written again.</source>
        <translation>El historial de ejecuciones %1 se puede leer pero no escribir, porque %2. Las ejecuciones de abajo se muestran solo para lectura, y no se registra nada nuevo en él hasta que se pueda escribir de nuevo.</translation>
    </message>
    <message>
        <source>Comma separated values (*.csv)</source>
        <translation>Valores separados por comas (*.csv)</translation>
    </message>
</context>
<context>
    <name>RunOutcome</name>
    <message>
        <source>Running</source>
        <translation>En marcha</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Completada</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Detenida</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reiniciada</translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation>Sustituida</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Interrumpida</translation>
    </message>
</context>
<context>
    <name>RunPlot</name>
    <message>
        <source>Run temperatures</source>
        <translation>Temperaturas de la ejecución</translation>
    </message>
    <message>
        <source>Time (hh:mm:ss)</source>
        <translation>Tiempo (hh:mm:ss)</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Bloque</translation>
    </message>
    <message>
        <source>Lid</source>
        <translation>Tapa</translation>
    </message>
    <message>
        <source>Probe</source>
        <translation>Sonda</translation>
    </message>
    <message>
        <source>Fault</source>
        <translation>Fallo</translation>
    </message>
    <message>
        <source>Power lost</source>
        <translation>Sin alimentación</translation>
    </message>
    <message>
        <source>Not recorded</source>
        <translation>Sin registro</translation>
    </message>
</context>
<context>
    <name>RunRecorder</name>
    <message>
        <source>Cyclora cannot write to the run history file %1 at the moment, because %2. The run&apos;s states are kept in memory and written as soon as the file can be written again.</source>
        <translation>Cyclora no puede escribir ahora en el archivo del historial de ejecuciones %1: %2. Los estados de la ejecución se guardan en memoria y se escribirán en cuanto se pueda volver a escribir en el archivo.</translation>
    </message>
    <message>
        <source>The run history file could not be read, so it was kept as %1 and a new one was started.</source>
        <translation>No se pudo leer el archivo del historial de ejecuciones; se ha conservado como %1 y se ha empezado uno nuevo.</translation>
    </message>
    <message>
        <source>More run states waited for the run history than Cyclora keeps in memory, so they were written to %1. They go into the run history as soon as it can be written again.</source>
        <translation>Esperaban más estados de ejecuciones de los que Cyclora guarda en memoria, así que se escribieron en %1. Pasan al historial de ejecuciones en cuanto se pueda escribir de nuevo.</translation>
    </message>
    <message>
        <source>%1 run states were lost: the run history could not take them, because %2, and no other file could be written either (%3).</source>
        <translation>Se perdieron %1 estados de ejecuciones: el historial de ejecuciones no pudo recibirlos, porque %2, y tampoco se pudo escribir ningún otro archivo (%3).</translation>
    </message>
    <message>
        <source>1 run state that could not be written to the run history when Cyclora last closed was added to it from %1.</source>
        <translation>Se añadió al historial de ejecuciones, desde %1, 1 estado que no se pudo escribir cuando Cyclora se cerró la última vez.</translation>
    </message>
    <message>
        <source>%1 run states that could not be written to the run history when Cyclora last closed were added to it from %2.</source>
        <translation>Se añadieron al historial de ejecuciones, desde %2, %1 estados que no se pudieron escribir cuando Cyclora se cerró la última vez.</translation>
    </message>
    <message>
        <source>%1, on the disk mounted at %2</source>
        <translation>%1, en el disco montado en %2</translation>
    </message>
    <message>
        <source>The disk holding the run history is full. The run history is %1. The run&apos;s states are kept in memory and written as soon as there is room on that disk again.</source>
        <translation>El disco que contiene el historial de ejecuciones está lleno. El historial de ejecuciones es %1. Los estados de la ejecución se guardan en memoria y se escriben en cuanto vuelva a haber espacio en ese disco.</translation>
    </message>
    <message>
        <source>The run history file %1 cannot be used at the moment, because %2. Monitoring goes on; the states of runs are kept in memory and written to it as soon as it can be used.</source>
        <translation>El archivo del historial de ejecuciones %1 no se puede usar por ahora, porque %2. El seguimiento continúa; los estados de las ejecuciones se guardan en memoria y se escriben en él en cuanto se pueda usar.</translation>
    </message>
</context>
<context>
    <name>RunStatus</name>
    <message>
        <source> (heating)</source>
        <translation> (calentando)</translation>
    </message>
    <message>
        <source> (cooling)</source>
        <translation> (enfriando)</translation>
    </message>
    <message>
        <source>Initial Denaturation </source>
        <translation>Desnaturalización inicial </translation>
    </message>
    <message>
        <source>Denaturation  </source>
        <translation>Desnaturalización  </translation>
    </message>
    <message>
        <source>Annealing  </source>
        <translation>Hibridación  </translation>
    </message>
    <message>
        <source>Extension   </source>
        <translation>Extensión   </translation>
    </message>
    <message>
        <source>Final Extension  </source>
        <translation>Extensión final  </translation>
    </message>
    <message>
        <source>Final Hold </source>
        <translation>Mantenimiento final </translation>
    </message>
    <message>
        <source>&lt;font color=&apos;white&apos;&gt;Lid Temperature (C): %1&lt;/font&gt;&lt;br&gt;&lt;img src=&apos;:/Resources/ico-hot.png&apos; /&gt;&lt;font color=&apos;#ff8f8f&apos;&gt;CAUTION, lid hot!&lt;/font&gt;</source>
        <translation>&lt;font color=&apos;white&apos;&gt;Temperatura de la tapa (°C): %1&lt;/font&gt;&lt;br&gt;&lt;img src=&apos;:/Resources/ico-hot.png&apos; /&gt;&lt;font color=&apos;#ff8f8f&apos;&gt;¡ATENCIÓN, tapa caliente!&lt;/font&gt;</translation>
    </message>
    <message>
        <source> cycle %1 of %2</source>
        <translation> ciclo %1 de %2</translation>
    </message>
    <message>
        <source> Paused</source>
        <translation> En pausa</translation>
    </message>
    <message>
        <source> Stopped</source>
        <translation> Detenido</translation>
    </message>
    <message>
        <source> Complete</source>
        <translation> Completado</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando...</translation>
    </message>
    <message>
        <source>Status: Loading</source>
        <translation>Estado: Cargando</translation>
    </message>
    <message>
        <source>Status: USB unplugged</source>
        <translation>Estado: USB desconectado</translation>
    </message>
    <message>
        <source>Status: </source>
        <translation>Estado: </translation>
    </message>
    <message>
        <source>Status: Running</source>
        <translation>Estado: En marcha</translation>
    </message>
    <message>
        <source>Status:  Paused</source>
        <translation>Estado:  En pausa</translation>
    </message>
    <message>
        <source>Status:  Stopped</source>
        <translation>Estado:  Detenido</translation>
    </message>
    <message>
        <source>Linear Ramp</source>
        <translation>Rampa lineal</translation>
    </message>
    <message>
        <source>Heat Block</source>
        <translation>Bloque térmico</translation>
    </message>
    <message>
        <source>Protocol: </source>
        <translation>Protocolo: </translation>
    </message>
    <message>
        <source>Sample Temperature (C): %1</source>
        <translation>Temperatura de la muestra (°C): %1</translation>
    </message>
    <message>
        <source>Lid Temperature (C): %1</source>
        <translation>Temperatura de la tapa (°C): %1</translation>
    </message>
    <message>
        <source> [Low Block Temperature Error: start the run again]</source>
        <translation> [Error: temperatura del bloque baja; inicie la ejecución de nuevo]</translation>
    </message>
    <message>
        <source> [Low Lid Temperature Error: start the run again; repair if it recurs]</source>
        <translation> [Error: temperatura de la tapa baja; inicie la ejecución de nuevo y repare la máquina si se repite]</translation>
    </message>
    <message>
        <source> [Block Heater Error: start the run again]</source>
        <translation> [Error del calefactor del bloque; inicie la ejecución de nuevo]</translation>
    </message>
    <message>
        <source> [Lid Heater Error: start the run again]</source>
        <translation> [Error del calefactor de la tapa; inicie la ejecución de nuevo]</translation>
    </message>
    <message>
        <source> [High Block Temperature Error: start the run again]</source>
        <translation> [Error: temperatura del bloque alta; inicie la ejecución de nuevo]</translation>
    </message>
    <message>
        <source> [High Lid Temperature Error: start the run again]</source>
        <translation> [Error: temperatura de la tapa alta; inicie la ejecución de nuevo]</translation>
    </message>
    <message>
        <source> (power was off for %1; the run resumed)</source>
        <translation> (sin alimentación durante %1; la ejecución se reanudó)</translation>
    </message>
    <message>
        <source> (power was off for %1)</source>
        <translation> (sin alimentación durante %1)</translation>
    </message>
    <message>
        <source>Status:  [No Power: check the machine&apos;s power supply]</source>
        <translation>Estado:  [Sin alimentación: compruebe la alimentación de la máquina]</translation>
    </message>
    <message>
        <source>&lt;font color=&apos;white&apos;&gt;Lid Temperature (C): %1&lt;/font&gt;&lt;br&gt;&lt;img src=&apos;:/Resources/ico-hot.png&apos; /&gt;&lt;font color=&apos;red&apos;&gt;CAUTION, lid hot!&lt;/font&gt;</source>
        <translation>&lt;font color=&apos;white&apos;&gt;Temperatura de la tapa (°C): %1&lt;/font&gt;&lt;br&gt;&lt;img src=&apos;:/Resources/ico-hot.png&apos; /&gt;&lt;font color=&apos;red&apos;&gt;¡ATENCIÓN, tapa caliente!&lt;/font&gt;</translation>
    </message>
    <message>
        <source> [Low Block Temperature Error, Restart]</source>
        <translation> [Error: temperatura del bloque baja; reinicie]</translation>
    </message>
    <message>
        <source> [Low Lid Temperature Error, Restart or Repair]</source>
        <translation> [Error: temperatura de la tapa baja; reinicie o repare]</translation>
    </message>
    <message>
        <source> [Block Heater Error, Restart]</source>
        <translation> [Error del calefactor del bloque; reinicie]</translation>
    </message>
    <message>
        <source> [Lid Heater Error, Restart]</source>
        <translation> [Error del calefactor de la tapa; reinicie]</translation>
    </message>
    <message>
        <source>Status:  [No Power]</source>
        <translation>Estado:  [Sin alimentación]</translation>
    </message>
    <message>
        <source> [High Block Temperature Error, Restart]</source>
        <translation> [Error: temperatura del bloque alta; reinicie]</translation>
    </message>
    <message>
        <source> [High Lid Temperature Error, Restart]</source>
        <translation> [Error: temperatura de la tapa alta; reinicie]</translation>
    </message>
</context>
<context>
    <name>RunStretch</name>
    <message>
        <source>Low block temperature error</source>
        <translation>Error de temperatura baja del bloque</translation>
    </message>
    <message>
        <source>Low lid temperature error</source>
        <translation>Error de temperatura baja de la tapa</translation>
    </message>
    <message>
        <source>Block heater error</source>
        <translation>Error del calentador del bloque</translation>
    </message>
    <message>
        <source>Lid heater error</source>
        <translation>Error del calentador de la tapa</translation>
    </message>
    <message>
        <source>Power lost</source>
        <translation>Sin alimentación</translation>
    </message>
    <message>
        <source>High block temperature error</source>
        <translation>Error de temperatura alta del bloque</translation>
    </message>
    <message>
        <source>High lid temperature error</source>
        <translation>Error de temperatura alta de la tapa</translation>
    </message>
    <message>
        <source>Fault %1</source>
        <translation>Fallo %1</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Power lost at run time %1, off for %2</source>
        <translation>Sin alimentación en el tiempo de ejecución %1, durante %2</translation>
    </message>
    <message>
        <source>No state from run time %1 to %2 (machine unplugged or Cyclora not running for %3)</source>
        <translation>Ningún estado entre los tiempos de ejecución %1 y %2 (máquina desconectada o Cyclora cerrado durante %3)</translation>
    </message>
    <message>
        <source>%1 from run time %2 to %3</source>
        <translation>%1 entre los tiempos de ejecución %2 y %3</translation>
    </message>
    <message>
        <source>This run went through:</source>
        <translation>Esta ejecución tuvo:</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>y %1 más</translation>
    </message>
</context>
<context>
    <name>SaveProtocolNamePopup</name>
    <message>
        <source>Choose protocol name:</source>
        <translation>Elija el nombre del protocolo:</translation>
    </message>
    <message>
        <source>Save the protocol under this name</source>
        <translation>Guardar el protocolo con este nombre</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renombrar</translation>
    </message>
    <message>
        <source>Close without choosing a new name</source>
        <translation>Cerrar sin elegir un nombre nuevo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Protocol already exists</source>
        <translation>El protocolo ya existe</translation>
    </message>
    <message>
        <source>Name too long.</source>
        <translation>Nombre demasiado largo.</translation>
    </message>
    <message>
        <source>&lt;font color=&apos;black&apos;&gt;Name is too long. Please enter a shorter name.&lt;/font&gt;</source>
        <translation>&lt;font color=&apos;black&apos;&gt;El nombre es demasiado largo. Escriba un nombre más corto.&lt;/font&gt;</translation>
    </message>
    <message>
        <source>A machine holds names in Latin-1 characters only; this name will be stored as &quot;%1&quot;.</source>
        <translation>Una máquina solo guarda nombres con caracteres Latin-1; este nombre se guardará como &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>(copy)</source>
        <translation>(copia)</translation>
    </message>
    <message>
        <source>%1 (copy)</source>
        <translation>%1 (copia)</translation>
    </message>
</context>
<context>
    <name>SelectConnectionDialog</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Use the selected machine</source>
        <translation>Usar la máquina seleccionada</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Close without choosing a machine</source>
        <translation>Cerrar sin elegir ninguna máquina</translation>
    </message>
    <message>
        <source>Machines</source>
        <translation>Máquinas</translation>
    </message>
</context>
<context>
    <name>ShortHeatBlockProgrammingWidget</name>
    <message>
        <source>Protocol Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Temperature (C)</source>
        <translation>Temperatura (°C)</translation>
    </message>
    <message>
        <source>Time (minutes)</source>
        <translation>Tiempo (min)</translation>
    </message>
</context>
<context>
    <name>ShortLinearRampProgrammingWidgetLayout</name>
    <message>
        <source>Protocol Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Start Temp (C)</source>
        <translation>Temp. inicial (°C)</translation>
    </message>
    <message>
        <source>Final Temp (C)</source>
        <translation>Temp. final (°C)</translation>
    </message>
    <message>
        <source>Time (minutes)</source>
        <translation>Tiempo (min)</translation>
    </message>
</context>
<context>
    <name>ShortProgrammingWidgetLayout</name>
    <message>
        <source>Protocol Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Temperature profile of a PCR protocol</source>
        <translation>Perfil de temperatura de un protocolo de PCR</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Bloque</translation>
    </message>
    <message>
        <source>Initial Denaturation</source>
        <translation>Desnat. inicial</translation>
    </message>
    <message>
        <source>Denaturation</source>
        <translation>Desnaturaliz.</translation>
    </message>
    <message>
        <source>Annealing</source>
        <translation>Hibridación</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Extensión</translation>
    </message>
    <message>
        <source>Final Extension </source>
        <translation>Extensión final </translation>
    </message>
    <message>
        <source>Temp (C)</source>
        <translation>Temp. (°C)</translation>
    </message>
    <message>
        <source>Initial denaturation temperature (C)</source>
        <translation>Temperatura de desnaturalización inicial (°C)</translation>
    </message>
    <message>
        <source>Denaturation temperature (C)</source>
        <translation>Temperatura de desnaturalización (°C)</translation>
    </message>
    <message>
        <source>Annealing temperature (C)</source>
        <translation>Temperatura de hibridación (°C)</translation>
    </message>
    <message>
        <source>Extension temperature (C)</source>
        <translation>Temperatura de extensión (°C)</translation>
    </message>
    <message>
        <source>Final extension temperature (C)</source>
        <translation>Temperatura de extensión final (°C)</translation>
    </message>
    <message>
        <source>Time (sec)</source>
        <translation>Tiempo (s)</translation>
    </message>
    <message>
        <source>Initial denaturation time (sec)</source>
        <translation>Tiempo de desnaturalización inicial (s)</translation>
    </message>
    <message>
        <source>Denaturation time (sec)</source>
        <translation>Tiempo de desnaturalización (s)</translation>
    </message>
    <message>
        <source>Annealing time (sec)</source>
        <translation>Tiempo de hibridación (s)</translation>
    </message>
    <message>
        <source>Extension time (sec)</source>
        <translation>Tiempo de extensión (s)</translation>
    </message>
    <message>
        <source>Final extension time (sec)</source>
        <translation>Tiempo de extensión final (s)</translation>
    </message>
    <message>
        <source>Heated Lid (C)</source>
        <translation>Calentar tapa</translation>
    </message>
    <message>
        <source>ON heats the lid to 105 °C during the run; OFF leaves it unheated</source>
        <translation>SÍ calienta la tapa a 105 °C durante la ejecución; NO la deja sin calentar</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>SÍ</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>Number of Cycles</source>
        <translation>Número de ciclos</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Cyclora is already running.</source>
        <translation>Cyclora ya está en marcha.</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be made.</source>
        <translation>No se puede crear el archivo de bloqueo %1.</translation>
    </message>
</context>
<context>
    <name>TabArrows</name>
    <message>
        <source>Show the tabs further left</source>
        <translation>Mostrar las pestañas de la izquierda</translation>
    </message>
    <message>
        <source>Show the tabs further right</source>
        <translation>Mostrar las pestañas de la derecha</translation>
    </message>
</context>
<context>
    <name>TavroConnection</name>
    <message>
        <source>The machine did not answer.</source>
        <translation>La máquina no respondió.</translation>
    </message>
    <message>
        <source>The machine holds &quot;%1&quot;, not the protocol sent.</source>
        <translation>La máquina tiene «%1», no el protocolo enviado.</translation>
    </message>
    <message>
        <source>The machine was unplugged before it answered.</source>
        <translation>La máquina se desconectó antes de responder.</translation>
    </message>
    <message>
        <source>The protocol could not be sent to the machine: %1</source>
        <translation>No se pudo enviar el protocolo a la máquina: %1</translation>
    </message>
    <message>
        <source>The machine is not connected.</source>
        <translation>La máquina no está conectada.</translation>
    </message>
</context>
<context>
    <name>TavroConnectionModel</name>
    <message>
        <source>Vorn Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Número de serie</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectada</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desconectada</translation>
    </message>
</context>
<context>
    <name>TavroProgram</name>
    <message>
        <source>New Protocol</source>
        <translation>Nuevo protocolo</translation>
    </message>
</context>
<context>
    <name>TavroProgramModel</name>
    <message>
        <source>Upload</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Protocol Name</source>
        <translation>Nombre del protocolo</translation>
    </message>
    <message>
        <source>Upload Program</source>
        <translation>Enviar protocolo</translation>
    </message>
</context>
<context>
    <name>WorkingLibrary</name>
    <message>
        <source>The folder %1 is not there.</source>
        <translation>La carpeta %1 no existe.</translation>
    </message>
    <message>
        <source>%1 is too large to be a protocol library</source>
        <translation>%1 es demasiado grande para ser una biblioteca de protocolos</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Cyclora needs a graphical session (X11 or Wayland), and none was found: start it from the desktop.</source>
        <translation>Cyclora necesita una sesión gráfica (X11 o Wayland) y no se encontró ninguna: inícielo desde el escritorio.</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot;.</source>
        <translation>Pruebe «%1 --help».</translation>
    </message>
</context>
<context>
    <name>AboutCyclora</name>
    <message>
        <source>About Cyclora</source>
        <translation>Acerca de Cyclora</translation>
    </message>
    <message>
        <source>Cyclora %1</source>
        <translation>Cyclora %1</translation>
    </message>
    <message>
        <source>A desktop controller for small PCR thermal cyclers on USB, with simulated machines to try it out.</source>
        <translation>Un programa de escritorio para controlar termocicladores de PCR pequeños por USB, con máquinas simuladas para probarlo.</translation>
    </message>
    <message>
        <source>Licence: GNU General Public License, version 3 or later (%1).</source>
        <translation>Licencia: GNU General Public License, versión 3 o posterior (%1).</translation>
    </message>
    <message>
        <source>Built with:</source>
        <translation>Hecho con:</translation>
    </message>
</context>
<context>
    <name>FieldRangeGuard</name>
    <message>
        <source>s</source>
        <comment>seconds, after a number</comment>
        <translation>s</translation>
    </message>
    <message>
        <source>min</source>
        <comment>minutes, after a number</comment>
        <translation>min</translation>
    </message>
    <message>
        <source>cycles</source>
        <comment>after a number</comment>
        <translation>ciclos</translation>
    </message>
    <message>
        <source>Allowed: %1 to %2 %3</source>
        <translation>Permitido: de %1 a %2 %3</translation>
    </message>
    <message>
        <source>Only a number can go here.</source>
        <translation>Aquí solo cabe un número.</translation>
    </message>
    <message>
        <source>%1 %2 is out of range.</source>
        <translation>%1 %2 está fuera del rango.</translation>
    </message>
    <message>
        <source>%1 is not a whole number.</source>
        <translation>%1 no es un número entero.</translation>
    </message>
    <message>
        <source>%1 has too many decimals.</source>
        <translation>%1 tiene demasiados decimales.</translation>
    </message>
</context>
</TS>
