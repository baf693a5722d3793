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
    <name>MachineSettingsWidget</name>
    <message>
        <source>Serial Number: %1</source>
        <translation>Número de serie: %1</translation>
    </message>
    <message>
        <source>Firmware Version: %1.%2</source>
        <translation>Versión del firmware: %1.%2</translation>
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
        <source>The protocols read before the error are in the library.</source>
        <translation>Los protocolos leídos antes del error están en la biblioteca.</translation>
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
        <source>The protocols read before the error were added.</source>
        <translation>Se han añadido los protocolos leídos antes del error.</translation>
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
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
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
        <source>Runs are not being recorded: the run history file %1 cannot be used, because %2. Monitoring goes on, and Cyclora tries again when the next run begins.</source>
        <translation>Las ejecuciones no se están registrando: no se puede usar el archivo del historial de ejecuciones %1: %2. El seguimiento continúa y Cyclora lo volverá a intentar cuando empiece la próxima ejecución.</translation>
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
        <source>&lt;font color=&apos;white&apos;&gt;Lid Temperature (C): %1&lt;/font&gt;&lt;br&gt;&lt;img src=&apos;:/Resources/ico-hot.png&apos; /&gt;&lt;font color=&apos;red&apos;&gt;CAUTION, lid hot!&lt;/font&gt;</source>
        <translation>&lt;font color=&apos;white&apos;&gt;Temperatura de la tapa (°C): %1&lt;/font&gt;&lt;br&gt;&lt;img src=&apos;:/Resources/ico-hot.png&apos; /&gt;&lt;font color=&apos;red&apos;&gt;¡ATENCIÓN, tapa caliente!&lt;/font&gt;</translation>
    </message>
    <message>
        <source> cycle %1 of %2</source>
        <translation> ciclo %1 de %2</translation>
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
        <source>Status:  [No Power]</source>
        <translation>Estado:  [Sin alimentación]</translation>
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
        <source> [High Block Temperature Error, Restart]</source>
        <translation> [Error: temperatura del bloque alta; reinicie]</translation>
    </message>
    <message>
        <source> [High Lid Temperature Error, Restart]</source>
        <translation> [Error: temperatura de la tapa alta; reinicie]</translation>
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
</TS>
